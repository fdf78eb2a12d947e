/*
 * Copies the text byte by byte up to the first '#', passing printable ASCII through, except a
 * stray '%', and writing everything else as a three-character escape.
 */
#include "base/request_target.h"

#include <cctype>
#include <string_view>

namespace netbase {

namespace {

// The length test comes first, so a '%' within the last two bytes, as in "a%4", is no escape.
bool BeginsEscape(std::string_view text, size_t percent) {
    return percent + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[percent + 1])) &&
           std::isxdigit(static_cast<unsigned char>(text[percent + 2]));
}

}  // namespace

std::string EncodeRequestTarget(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The fragment is for the program alone: it never leaves it.
    const std::string_view target = std::string_view(text).substr(0, text.find('#'));
    std::string out;
    if (target.empty() || target[0] == '?') out.push_back('/');
    for (size_t i = 0; i < target.size(); ++i) {
        const auto byte = static_cast<unsigned char>(target[i]);
        if (byte > 0x20 && byte < 0x7F && (byte != '%' || BeginsEscape(target, i))) {
            out.push_back(target[i]);
        } else {
            out.push_back('%');
            // High half first: byte 0xC3 becomes "%C3".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace netbase
