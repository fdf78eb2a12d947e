/*
 * Turns Set-Cookie values into records kept in a list under a mutex, and joins the matching ones
 * into a single Cookie header line. The HTTP stream adds cookies in fetch_cookies() and asks for
 * the line when request() builds a request. host_in_domain() is the common test of which hosts
 * belong to a domain, used here and by the stream before it sends or fetches cookies.
 */
#include "engine/streams/http_cookies.h"

#include <strings.h>

namespace engine {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

// The static reference is weak, so it does not keep the jar alive by itself. The lock makes the
// check and the creation one step; without it two streams opening together could each make a jar.
std::shared_ptr<http_cookie_jar> http_cookie_jar::shared() {
    static std::mutex lock;
    static std::weak_ptr<http_cookie_jar> current;
    std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<http_cookie_jar> jar = current.lock();
    if (!jar) {
        jar = std::make_shared<http_cookie_jar>();
        current = jar;
    }
    return jar;
}

// For "sid=ab; domain=.kelda.com; path=/" the first "=" is at 3 and the ";" at 6, giving "sid" and
// "ab". The attribute names are never read, so the order of the parts decides their meaning.
bool http_cookie_jar::add_set_cookie(const std::string& text) {
    // name=value; then the text after the next '=' up to the next ';' is the
    // domain, and after the following '=' the path.
    const size_t name_end = text.find('=');
    if (name_end == std::string::npos) return false;
    const size_t value_end = text.find(';', name_end + 1);
    if (value_end == std::string::npos) return false;
    const size_t domain_at = text.find('=', value_end + 1);
    if (domain_at == std::string::npos) return false;
    const size_t domain_end = text.find(';', domain_at + 1);
    if (domain_end == std::string::npos) return false;
    const size_t path_at = text.find('=', domain_end + 1);
    if (path_at == std::string::npos) return false;
    http_cookie cookie;
    cookie.name = trimmed(text.substr(0, name_end));
    if (cookie.name.empty()) return false;
    cookie.value = trimmed(text.substr(name_end + 1, value_end - name_end - 1));
    cookie.domain = trimmed(text.substr(domain_at + 1, domain_end - domain_at - 1));
    // Without a closing ";" find() gives npos and the count becomes huge; substr() cuts it at the
    // end of the text.
    cookie.path = trimmed(text.substr(path_at + 1, text.find(';', path_at + 1) - path_at - 1));
    std::lock_guard<std::mutex> hold(lock_);
    for (http_cookie& kept : cookies_) {
        if (kept.name == cookie.name) {
            kept = cookie;
            return true;
        }
    }
    cookies_.push_back(cookie);
    return true;
}

std::string http_cookie_jar::cookie_line(const std::string& domain) const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string line;
    int sent = 0;
    for (const http_cookie& cookie : cookies_) {
        // Counts cookies written, so those skipped by path or domain do not use up the limit.
        if (sent == max_sent) break;
        if (!cookie.path.empty() && cookie.path != "/") continue;
        // The cookie's domain must be the service's or one it lies below.
        if (!host_in_domain(domain, cookie.domain)) continue;
        line += " " + cookie.name + "=" + cookie.value + ";";
        ++sent;
    }
    return line.empty() ? std::string() : "Cookie:" + line;
}

bool http_cookie_jar::empty() const {
    std::lock_guard<std::mutex> hold(lock_);
    return cookies_.empty();
}

std::vector<http_cookie> http_cookie_jar::cookies() const {
    std::lock_guard<std::mutex> hold(lock_);
    return cookies_;
}

bool host_in_domain(const std::string& host, const std::string& domain) {
    const std::string bare = !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
    if (bare.empty() || host.size() < bare.size()) return false;
    // The size check above keeps this from wrapping. For "badkelda.com" in "kelda.com" it is 12 -
    // 9 = 3, and the character before is "d", not a dot, so the host is refused.
    const size_t at = host.size() - bare.size();
    if (strcasecmp(host.c_str() + at, bare.c_str()) != 0) return false;
    return at == 0 || host[at - 1] == '.';
}

}  // namespace engine
