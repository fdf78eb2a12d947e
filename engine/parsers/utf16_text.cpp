/*
 * Converts between UTF-16LE and UTF-8 by way of code points, joining surrogate pairs in one
 * direction and splitting them in the other. Both directions stop at the first zero character and
 * replace what they cannot decode, so neither reports an error.
 */
#include "engine/parsers/utf16_text.h"

namespace engine {

namespace {
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}
}  // namespace

std::string utf16le_to_utf8(const uint8_t* data, size_t len) {
    std::string out;
    // An odd last byte is ignored.
    const size_t units = len / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = data[2 * i] | data[2 * i + 1] << 8;
        if (u == 0) break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const uint32_t low = data[2 * i + 2] | data[2 * i + 3] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra
                // step of i passes over the low half.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the lone surrogate is replaced; the unit after it is decoded by itself on the next
        // turn.
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}

std::string utf8_to_utf16le(const std::string& text) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint32_t cp = 0xFFFD;
        int extra = 0;
        const unsigned char b = s[i];
        if (b < 0x80) { cp = b; }
        else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
        else { extra = -1; }
        ++i;
        if (extra > 0) {
            // A sequence longer than the remaining text becomes a single U+FFFD and ends the
            // conversion.
            if (i + static_cast<size_t>(extra) > n) {
                cp = 0xFFFD;
                i = n;
            } else {
                for (int k = 0; k < extra; ++k) {
                    // The byte that breaks the sequence is not consumed, so it is read again as a
                    // lead: E4 41 42 gives U+FFFD, then A and B.
                    if ((s[i] & 0xC0) != 0x80) { cp = 0xFFFD; break; }
                    cp = cp << 6 | (s[i++] & 0x3F);
                }
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
            }
        } else if (extra < 0) {
            cp = 0xFFFD;
        }
        if (cp == 0) break;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            append_utf16(out, 0xD800 + (cp >> 10));
            append_utf16(out, 0xDC00 + (cp & 0x3FF));
        } else {
            append_utf16(out, cp);
        }
    }
    // Empty input still yields these two zero bytes.
    append_utf16(out, 0);
    return out;
}

}  // namespace engine
