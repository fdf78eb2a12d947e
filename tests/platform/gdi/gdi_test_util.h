// Small helpers for drawing-layer tests: memory DCs over bitmaps made from
// pixel lists, and reading pixels back.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace orvo_test {

// A memory DC with its own colour bitmap; frees both.
class MemDC {
public:
    MemDC(int w, int h) : w_(w), h_(h) {
        dc_ = platform::CreateCompatibleDC(nullptr);
        bmp_ = platform::CreateCompatibleBitmap(nullptr, w, h);
        old_ = platform::SelectObject(dc_, bmp_);
    }
    // Pixels as COLORREFs, row by row.
    MemDC(int w, int h, const std::vector<platform::COLORREF>& pixels) : MemDC(w, h) {
        // pixels must hold at least w * h colours; the index is not checked.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) platform::SetPixel(dc_, x, y, pixels[static_cast<size_t>(y) * w + x]);
    }
    // The bitmap leaves the DC first: deleted while selected, it would live on until deselected.
    ~MemDC() {
        platform::SelectObject(dc_, old_);
        platform::DeleteObject(bmp_);
        platform::DeleteDC(dc_);
    }
    // A copy would delete the same bitmap and DC a second time.
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;

    platform::HDC dc() const { return dc_; }
    platform::HBITMAP bitmap() const { return bmp_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // Draws in logical coordinates without undoing the origin as Pixels() does, so fill before
    // moving it.
    void Fill(platform::COLORREF c) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) platform::SetPixel(dc_, x, y, c);
    }
    // Reads device pixels whatever the DC's origin.
    std::vector<platform::COLORREF> Pixels() const {
        // GetPixel takes logical coordinates. With the origin at (1,1), device pixel (0,0) is read
        // as (-1,-1).
        platform::POINT org;
        platform::GetViewportOrgEx(dc_, &org);
        std::vector<platform::COLORREF> out;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) out.push_back(platform::GetPixel(dc_, x - org.x, y - org.y));
        return out;
    }
    // Takes device coordinates, which must lie inside the bitmap, and reads the whole bitmap again
    // on each call.
    platform::COLORREF At(int x, int y) const { return Pixels()[static_cast<size_t>(y) * w_ + x]; }

private:
    int w_, h_;
    platform::HDC dc_;
    platform::HBITMAP bmp_;
    platform::HGDIOBJ old_;
};

// Pixels drawn as characters, one string per row, for readable expectations.
inline std::vector<platform::COLORREF> FromArt(const std::vector<std::string>& rows,
                                               const std::vector<std::pair<char, platform::COLORREF>>& legend) {
    std::vector<platform::COLORREF> out;
    for (const std::string& row : rows)
        for (char c : row) {
            // Marks a character missing from the legend: RGB() leaves the top byte zero, so no
            // colour equals it. If the legend repeats a character, its last entry wins.
            platform::COLORREF v = 0xFFFFFFFF;
            for (auto& [k, col] : legend)
                if (k == c) v = col;
            out.push_back(v);
        }
    return out;
}

// Turns pixels back into rows of characters, with '?' for a colour outside the legend. width must
// not be 0, as it divides the index.
inline std::vector<std::string> ToArt(const std::vector<platform::COLORREF>& pixels, int width,
                                      const std::vector<std::pair<char, platform::COLORREF>>& legend) {
    std::vector<std::string> rows;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Also true at i = 0, so rows.back() exists before the first append.
        if (i % width == 0) rows.emplace_back();
        char c = '?';
        for (auto& [k, col] : legend)
            if (col == pixels[i]) c = k;
        rows.back() += c;
    }
    return rows;
}

}  // namespace orvo_test
