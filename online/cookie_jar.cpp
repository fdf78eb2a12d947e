/*
 * Splits Set-Cookie texts into records and joins those that suit a request's domain and path into
 * one header value. Adding never looks for an older cookie of the same name, so duplicates stay in
 * the list until Clear; building the header settles them by keeping one cookie per name.
 */
#include "online/cookie_jar.h"

#include <string_view>
#include <vector>

namespace orvo {

namespace {

// The text from `from` up to (not including) `stop`; npos when `stop` is missing.
size_t Find(std::string_view text, char stop, size_t from) {
    return from > text.size() ? std::string_view::npos : text.find(stop, from);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return tail.size() <= text.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

void CookieJar::AddSetCookie(const char* text) {
    if (!text) return;
    const std::string_view t(text);
    // Each step passes a npos on to the next, so the single test of `path_start` covers every
    // missing separator. "id=7; d=.a.com; p=/x" gives name "id", value "7", domain ".a.com" and
    // path "/x".
    const size_t name_end = Find(t, '=', 0);
    const size_t value_end = name_end == std::string_view::npos ? name_end : Find(t, ';', name_end + 1);
    const size_t domain_start = value_end == std::string_view::npos ? value_end : Find(t, '=', value_end + 1);
    const size_t domain_end = domain_start == std::string_view::npos ? domain_start : Find(t, ';', domain_start + 1);
    const size_t path_start = domain_end == std::string_view::npos ? domain_end : Find(t, '=', domain_end + 1);
    if (path_start == std::string_view::npos) return;
    Cookie cookie;
    cookie.name = t.substr(0, name_end);
    cookie.value = t.substr(name_end + 1, value_end - name_end - 1);
    cookie.domain = t.substr(domain_start + 1, domain_end - domain_start - 1);
    cookie.path = t.substr(path_start + 1);
    cookies_.push_front(std::move(cookie));
}

std::string CookieJar::BuildCookieHeader(const std::string& domain, const std::string& path) const {
    const size_t slash = path.find('/');
    // A path without a slash leaves this empty, and then only cookies with an empty path match.
    const std::string_view request_path =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash);
    // Points into `cookies_`, which this const method leaves unchanged.
    std::vector<const Cookie*> selected;
    for (const Cookie& cookie : cookies_) {
        if (cookie.flag != 0 || !EndsWith(domain, cookie.domain)) continue;
        if (request_path.substr(0, cookie.path.size()) != cookie.path) continue;
        bool known = false;
        // A reference to the pointer, so a replacement takes over the slot and its place in the
        // header.
        for (const Cookie*& chosen : selected) {
            if (chosen->name != cookie.name) continue;
            known = true;
            // A chosen cookie of a shorter (wider) domain gives way to a
            // narrower one only when its path is not the shorter one.
            if (chosen->domain.size() < cookie.domain.size()) {
                if (chosen->path.size() >= cookie.path.size()) chosen = &cookie;
            } else {
                chosen = &cookie;
            }
            break;
        }
        // The cap stops new names only; a name already chosen can still change its cookie.
        if (!known && selected.size() < kMaxSent) selected.push_back(&cookie);
    }
    std::string header;
    for (const Cookie* cookie : selected) {
        if (!header.empty()) header += ' ';
        header += cookie->name + "=" + cookie->value + ";";
    }
    return header;
}

void CookieJar::Clear() { cookies_.clear(); }

}  // namespace orvo
