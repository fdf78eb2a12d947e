// Writes small BMP files for tests: 1, 4, 8, 16 (5-6-5 bit fields), 24 and
// 32 bits per pixel, bottom-up (the usual layout) or top-down.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo_test {

// pixels: 0x00RRGGBB, row by row from the top, width * height of them.
inline std::string MakeBmp(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
                           bool top_down = false) {
    // Writes the low byte first, the byte order BMP uses for its header numbers.
    auto put16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF); s += char(v >> 8 & 0xFF); };
    auto put32 = [&](std::string& s, uint32_t v) { put16(s, v & 0xFFFF); put16(s, v >> 16); };
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint32_t> index;
    if (bpp <= 8) {
        // Indexes follow first appearance, so the palette order depends on the pixels alone.
        for (uint32_t p : pixels)
            if (!index.count(p)) {
                index[p] = static_cast<uint32_t>(palette.size());
                palette.push_back(p);
            }
        // The depth bounds the palette: 2 colours at 1 bit, 16 at 4, 256 at 8.
        if (palette.size() > (1u << bpp)) throw std::runtime_error("too many colours");
    }
    const bool fields = bpp == 16;
    // Rows are padded to whole 32-bit words. At width 3 and 24 bits, (72 + 31) / 32 * 4 gives 12
    // bytes: 9 of pixels and 3 of padding.
    const uint32_t stride = (static_cast<uint32_t>(width) * bpp + 31) / 32 * 4;
    // Offset of the first pixel row: 14 bytes of file header, 40 of info header, then the three
    // masks or the palette. Two colours at 1 bit give 62.
    const uint32_t header = 14 + 40 + (fields ? 12 : 0) + static_cast<uint32_t>(palette.size()) * 4;
    std::string s = "BM";
    put32(s, header + stride * height);
    put32(s, 0);
    put32(s, header);
    put32(s, 40);
    put32(s, static_cast<uint32_t>(width));
    // A negative height is how the format marks rows stored from the top.
    put32(s, static_cast<uint32_t>(top_down ? -height : height));
    put16(s, 1);
    put16(s, static_cast<uint32_t>(bpp));
    put32(s, fields ? 3 : 0);  // BI_BITFIELDS or BI_RGB
    put32(s, stride * height);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, static_cast<uint32_t>(palette.size()));
    put32(s, 0);
    if (fields) {
        put32(s, 0xF800);
        put32(s, 0x07E0);
        put32(s, 0x001F);
    }
    for (uint32_t p : palette) put32(s, p);  // B, G, R, 0 in the file
    for (int r = 0; r < height; ++r) {
        const int y = top_down ? r : height - 1 - r;
        // Zero fill keeps the padding defined and gives the OR below clear bits to build on.
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            const uint32_t R = p >> 16 & 0xFF, G = p >> 8 & 0xFF, B = p & 0xFF;
            switch (bpp) {
            case 1: case 4: case 8: {
                const uint32_t bit = static_cast<uint32_t>(x) * bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts its index by
                // 4 and x = 1 by 0, both into byte 0.
                row[bit / 8] = char(row[bit / 8] | index[p] << (8 - bpp - bit % 8));
                break;
            }
            case 16: {
                // Low bits are dropped, not rounded: 0xFF8040 gives 31, 32 and 8, packed as
                // 0xFC08.
                const uint32_t v = (R >> 3) << 11 | (G >> 2) << 5 | B >> 3;
                row[x * 2] = char(v & 0xFF);
                row[x * 2 + 1] = char(v >> 8);
                break;
            }
            case 24:
                row[x * 3] = char(B); row[x * 3 + 1] = char(G); row[x * 3 + 2] = char(R);
                break;
            case 32:
                row[x * 4] = char(B); row[x * 4 + 1] = char(G); row[x * 4 + 2] = char(R); row[x * 4 + 3] = 0;
                break;
            default:
                throw std::runtime_error("unsupported depth");
            }
        }
        s += row;
    }
    return s;
}

}  // namespace orvo_test
