/*
 * Turns bitmap pixels into a region and refits such a region to a new size. BitmapToRegion copies
 * the area into a 32-bit bitmap it can read directly, scans each row for runs of opaque pixels and
 * feeds them to RegionBuilder, which merges them into the result in blocks. StretchRegion works
 * the other way round: it takes the holes out of the old shape, shifts them and cuts them from a
 * full rectangle of the new size. Both return a new region that the caller must delete.
 */
#include "skin/region_routines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/region.h"

namespace Skin {

using namespace platform;

namespace {

// Rectangles are handed to the region code in blocks of this many.
constexpr size_t kBlock = 2000;

// Collects rectangles and ORs them into a region a block at a time.
class RegionBuilder {
public:
    explicit RegionBuilder(HRGN target) : target_(target) { rects_.reserve(100); }
    bool Add(const RECT& r) {
        rects_.push_back(r);
        // A full block is merged at once, but a smaller remainder stays in the vector, so the user
        // must call Flush after the last Add.
        return rects_.size() < kBlock || Flush();
    }
    bool Flush() {
        if (rects_.empty()) return true;
        // The region data is one buffer: the header, then the rectangles directly behind it.
        std::vector<char> buf(sizeof(RGNDATAHEADER) + rects_.size() * sizeof(RECT));
        RGNDATAHEADER header;
        header.nCount = static_cast<DWORD>(rects_.size());
        header.nRgnSize = static_cast<DWORD>(rects_.size() * sizeof(RECT));
        std::memcpy(buf.data(), &header, sizeof header);
        std::memcpy(buf.data() + sizeof header, rects_.data(), rects_.size() * sizeof(RECT));
        rects_.clear();
        HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), reinterpret_cast<RGNDATA*>(buf.data()));
        if (!part) return false;
        const bool ok = CombineRgn(target_, target_, part, RGN_OR) != ERROR;
        DeleteObject(part);
        return ok;
    }

private:
    HRGN target_;
    std::vector<RECT> rects_;
};

// The tolerance reaches upwards only: key 100 with tolerance 10 accepts 100 to 110 but not 99. The
// sum is computed as int, so 250 + 20 is capped at 255 instead of wrapping round to 14.
bool InRange(uint8_t value, uint8_t key, uint8_t tolerance) {
    return value >= key && value <= std::min(255, key + tolerance);
}

// Asks for the size first and then for the data; a failure in either call gives an empty list,
// just as an empty region does.
std::vector<RECT> RectsOf(HRGN rgn) {
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER)) return {};
    std::vector<char> buf(size);
    if (GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(buf.data())) != size) return {};
    RGNDATAHEADER header;
    std::memcpy(&header, buf.data(), sizeof header);
    // An empty region (a fully transparent area) has no rectangles to copy;
    // the count must also fit in what the region data held.
    const size_t count = std::min<size_t>(header.nCount, (size - sizeof header) / sizeof(RECT));
    if (count == 0) return {};
    std::vector<RECT> rects(count);
    std::memcpy(rects.data(), buf.data() + sizeof header, count * sizeof(RECT));
    return rects;
}

}  // namespace

HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance, const RECT* rect) {
    BITMAP info;
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return nullptr;
    const RECT wanted = rect ? *rect : RECT{0, 0, info.bmWidth, info.bmHeight};
    // Never read outside the bitmap, whatever rectangle the theme gave.
    const RECT src{std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, info.bmWidth),
                   std::min(wanted.bottom, info.bmHeight)};
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    if (!result) return nullptr;
    const int w = src.right - src.left, h = src.bottom - src.top;
    // An area wholly outside the bitmap is not a failure: the caller gets an empty region.
    if (w <= 0 || h <= 0) return result;

    BITMAPINFO bi;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down: row 0 is the rectangle's top
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A DIB section exposes its pixels through bits. At 32 bits a pixel the rows have no padding,
    // which is why the scan can step w * 4 bytes per row.
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dib_dc = CreateCompatibleDC(nullptr);
    HDC src_dc = CreateCompatibleDC(nullptr);
    // The saved handles also serve as success flags, both for the scan and for the clean-up at the
    // end.
    HGDIOBJ dib_saved = dib && dib_dc ? SelectObject(dib_dc, dib) : nullptr;
    HGDIOBJ src_saved = src_dc ? SelectObject(src_dc, bitmap) : nullptr;
    bool ok = dib_saved && src_saved && bits;
    if (ok) {
        BitBlt(dib_dc, 0, 0, w, h, src_dc, src.left, src.top, SRCCOPY);
        const uint8_t kr = GetRValue(key), kg = GetGValue(key), kb = GetBValue(key);
        const uint8_t tr = GetRValue(tolerance), tg = GetGValue(tolerance), tb = GetBValue(tolerance);
        // Offsets from the rectangle asked for, when it was cut to the bitmap.
        const int ox = src.left - wanted.left, oy = src.top - wanted.top;
        RegionBuilder builder(result);
        const auto* base = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < h && ok; ++y) {
            const uint8_t* row = base + static_cast<size_t>(y) * w * 4;
            int x = 0;
            while (x < w && ok) {
                auto transparent = [&](int px) {
                    const uint8_t* p = row + px * 4;  // B, G, R, X
                    return InRange(p[2], kr, tr) && InRange(p[1], kg, tg) && InRange(p[0], kb, tb);
                };
                while (x < w && transparent(x)) ++x;
                const int x0 = x;
                while (x < w && !transparent(x)) ++x;
                // Each run becomes a rectangle one pixel high with an exclusive right edge. If
                // columns 2 and 3 of row 5 are opaque, it is {2, 5, 4, 6}; had the requested
                // rectangle begun at -3, ox would be 3 and the result {5, 5, 7, 6}.
                if (x > x0) ok = builder.Add(RECT{x0 + ox, y + oy, x + ox, y + oy + 1});
            }
        }
        ok = ok && builder.Flush();
    }
    // Bitmaps are deselected before their DCs and the DIB are deleted. The caller's bitmap is only
    // released from the DC, not destroyed.
    if (src_saved) SelectObject(src_dc, src_saved);
    if (dib_saved) SelectObject(dib_dc, dib_saved);
    if (src_dc) DeleteDC(src_dc);
    if (dib_dc) DeleteDC(dib_dc);
    if (dib) DeleteObject(dib);
    if (!ok) {
        // A partly built region is dropped, so the caller sees either the whole shape or null.
        DeleteObject(result);
        return nullptr;
    }
    return result;
}

HRGN StretchRegion(HRGN region, int cx, int cy) {
    RECT box;
    if (GetRgnBox(region, &box) == ERROR) return nullptr;
    const int w0 = box.right - box.left, h0 = box.bottom - box.top;
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    if (!out) return nullptr;
    // Even with nothing to stretch a copy is returned, so the caller's ownership is the same in
    // both cases.
    if (w0 == cx && h0 == cy) {
        CombineRgn(out, region, nullptr, RGN_COPY);
        return out;
    }
    HRGN holes = CreateRectRgn(0, 0, w0, h0);
    CombineRgn(holes, holes, region, RGN_DIFF);
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    for (RECT r : RectsOf(holes)) {
        int dx = 0, dy = 0;
        // Going from 100 by 50 to 200 by 80, the hole {95, 45, 100, 50} moves by (100, 30) to
        // {195, 75, 200, 80}, while {95, 0, 100, 5} moves only right. On the left, {0, 45, 5, 50}
        // moves down by 30. Holes that match neither branch stay where they are.
        if (r.right == w0) {
            dx = cx - w0;
            if (h0 - r.bottom < 10) dy = cy - h0;
        } else if (r.left == 0 && r.top > 10) {
            dy = cy - h0;
        }
        HRGN piece = CreateRectRgn(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
        CombineRgn(moved, moved, piece, RGN_OR);
        DeleteObject(piece);
    }
    SetRectRgn(out, 0, 0, cx, cy);
    CombineRgn(out, out, moved, RGN_DIFF);
    DeleteObject(moved);
    DeleteObject(holes);
    return out;
}

}  // namespace Skin
