// Helpers for skin tests: bitmaps from pixel art, and reading a DC back as art.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace skin_test {

using Legend = std::vector<std::pair<char, platform::COLORREF>>;

// The table is read both ways, from character to colour when drawing and back in Canvas::Art, so
// each colour must belong to one character only.
inline const Legend& Colours() {
    using platform::RGB;
    static const Legend legend = {
        {'w', RGB(255, 255, 255)}, {'m', RGB(255, 0, 255)}, {'.', RGB(0, 0, 0)},
        {'a', RGB(200, 10, 10)},   {'b', RGB(10, 200, 10)}, {'c', RGB(10, 10, 200)},
        {'d', RGB(200, 200, 10)},  {'e', RGB(10, 200, 200)}, {'f', RGB(200, 10, 200)},
        {'g', RGB(120, 60, 30)},   {'h', RGB(30, 120, 60)}, {'i', RGB(60, 30, 120)},
        {'r', RGB(255, 0, 0)},     {'u', RGB(0, 0, 255)},
    };
    return legend;
}

// An unlisted character gives a grey that is not in the legend, so it reads back as '?' instead of
// passing for a listed colour.
inline platform::COLORREF ColourOf(char c) {
    for (auto& [k, v] : Colours())
        if (k == c) return v;
    return 0x00808080;
}

// A 32-bit bitmap drawn as rows of legend characters.
inline platform::HBITMAP MakeBitmap(const std::vector<std::string>& rows) {
    // There must be at least one row, and the rows must be equally long: the first sets the width,
    // and CreateBitmap reads w * h pixels from the buffer.
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    std::vector<uint32_t> px;
    for (const std::string& row : rows)
        for (char ch : row) {
            const platform::COLORREF c = ColourOf(ch);
            // A COLORREF has red in its low byte, but a 32-bit pixel has blue there, so the
            // channels are swapped: 'a' is 0x000A0AC8 as a COLORREF and 0x00C80A0A as a pixel.
            px.push_back(static_cast<uint32_t>(platform::GetRValue(c)) << 16 | platform::GetGValue(c) << 8 |
                         platform::GetBValue(c));
        }
    return platform::CreateBitmap(w, h, 1, 32, px.data());
}

// A memory DC over its own bitmap, filled with one legend colour.
class Canvas {
public:
    Canvas(int w, int h, char fill = 'w') : w_(w), h_(h) {
        dc_ = platform::CreateCompatibleDC(nullptr);
        bmp_ = platform::CreateCompatibleBitmap(nullptr, w, h);
        old_ = platform::SelectObject(dc_, bmp_);
        platform::HBRUSH b = platform::CreateSolidBrush(ColourOf(fill));
        platform::RECT r{0, 0, w, h};
        platform::FillRect(dc_, &r, b);
        platform::DeleteObject(b);
    }
    // The bitmap must leave the DC before it can be deleted, so the saved object is selected back
    // first.
    ~Canvas() {
        platform::SelectObject(dc_, old_);
        platform::DeleteObject(bmp_);
        platform::DeleteDC(dc_);
    }
    // A copy would delete the same DC and bitmap a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    platform::HDC dc() const { return dc_; }
    std::vector<std::string> Art() const {
        std::vector<std::string> rows;
        for (int y = 0; y < h_; ++y) {
            rows.emplace_back();
            for (int x = 0; x < w_; ++x) {
                const platform::COLORREF c = platform::GetPixel(dc_, x, y);
                char ch = '?';
                for (auto& [k, v] : Colours())
                    if (v == c) ch = k;
                rows.back() += ch;
            }
        }
        return rows;
    }

private:
    int w_, h_;
    platform::HDC dc_;
    platform::HBITMAP bmp_;
    platform::HGDIOBJ old_;
};

using Art = std::vector<std::string>;

}  // namespace skin_test
