// The music service's cookies: taken from the Set-Cookie headers of one
// bootstrap request and sent back as a "Cookie" header with every song
// download. Kept in memory only, for the download manager.
#pragma once

#include <forward_list>
#include <string>

namespace orvo {

class CookieJar {
public:
    // Reads "NAME=VALUE; X=DOMAIN; Y=PATH" by position (the names of the
    // second and third parts are not looked at; the path runs to the end).
    // A null text, or one with fewer parts or a missing "=", is ignored.
    void AddSetCookie(const char* text);
    // The header value for a request to `domain` at `path`: at most 20
    // cookies, "NAME=VALUE;" each, separated by a space, newest first.
    std::string BuildCookieHeader(const std::string& domain, const std::string& path) const;
    void Clear();
    bool empty() const { return cookies_.empty(); }

    // More are never sent in one header.
    static constexpr size_t kMaxSent = 20;

private:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
        int flag = 0;  // a cookie with a non-zero flag is never sent
    };
    std::forward_list<Cookie> cookies_;  // newest first
};

}  // namespace orvo
