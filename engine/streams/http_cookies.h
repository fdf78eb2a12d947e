// The HTTP stream's process-wide cookie jar: filled from the Set-Cookie lines
// of the music service's answer, sent back as one Cookie line to the
// service's own hosts. It lives as long as a stream holds it, which for the
// registry's stream is until the registries are emptied.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

struct http_cookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
};

class http_cookie_jar {
public:
    static constexpr int max_sent = 21;

    // The jar every HTTP stream shares; a new empty one once the last
    // holder let go of the previous.
    static std::shared_ptr<http_cookie_jar> shared();

    // Takes a Set-Cookie value "name=value; x=domain; y=path" by the position
    // of its parts. False (and nothing kept) with fewer than three parts or
    // without a "=" for the name, domain or path. A name seen before gets the
    // new value, domain and path in its old place.
    bool add_set_cookie(const std::string& text);
    // "Cookie:" and " name=value;" for each cookie (in the order they came,
    // at most 21) whose domain is `domain` or a parent of it and whose path
    // is "/" or empty; "" when none matches.
    std::string cookie_line(const std::string& domain) const;
    bool empty() const;
    std::vector<http_cookie> cookies() const;

private:
    mutable std::mutex lock_;
    std::vector<http_cookie> cookies_;
};

// True when the host is the domain or a name below it, case ignored
// ("radio.kelda.com" and "kelda.com" are within "kelda.com"; "badkelda.com"
// is not). A leading dot of the domain is ignored; an empty domain holds nothing.
bool host_in_domain(const std::string& host, const std::string& domain);

}  // namespace engine
