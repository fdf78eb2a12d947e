/*
 * Decides by byte structure alone whether text is already UTF-8, and otherwise has iconv convert
 * it. When the converter cannot be opened or rejects the input, the original bytes come back
 * unchanged.
 */
#include "engine/parsers/legacy_text.h"

#include <iconv.h>

#include <vector>

namespace engine {

namespace {
bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // Refuses a sequence cut off by the end of the string, and leads C0 and C1, which could
        // only spell ASCII in two bytes.
        if (extra < 0 || (extra == 1 && b < 0xC2) || i + static_cast<size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}
}  // namespace

std::string legacy_text_to_utf8(const std::string& bytes) {
    if (valid_utf8(bytes)) return bytes;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
    // A GBK character takes one or two bytes and at most three in UTF-8; the extra 4 keep the
    // buffer non-empty.
    std::vector<char> out(bytes.size() * 3 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* o = out.data();
    size_t out_left = out.size();
    const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return bytes;
    return std::string(out.data(), out.size() - out_left);
}

}  // namespace engine
