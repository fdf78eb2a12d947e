// Host names that must never reach the system resolver.
#pragma once

#include <string_view>

namespace platform {

// True for "invalid" and every name under it ("stats.orvo.invalid", with or
// without the final dot, any case). The service table's defaults live under
// that reserved domain until a user points them somewhere; asking the
// system's DNS server about them would only send the lookup off the machine
// to be refused, so callers answer "not found" themselves.
inline bool IsReservedInvalidName(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    constexpr std::string_view kLabel = "invalid";
    if (host.size() < kLabel.size()) return false;
    const std::string_view tail = host.substr(host.size() - kLabel.size());
    for (size_t i = 0; i < kLabel.size(); ++i) {
        const char c = tail[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kLabel[i]) return false;
    }
    return host.size() == kLabel.size() || host[host.size() - kLabel.size() - 1] == '.';
}

}  // namespace platform
