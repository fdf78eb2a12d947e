#include "base/request_target.h"

namespace netbase {

std::string EncodeRequestTarget(const std::string& target) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (target.empty() || target[0] == '?') out = "/";
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace netbase
