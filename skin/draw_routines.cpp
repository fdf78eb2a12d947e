#include "skin/draw_routines.h"

#include <functional>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"

namespace Skin {

using namespace platform;

namespace {

// Deletes a temporary memory DC and bitmap on every path.
class TempSurface {
public:
    TempSurface(HDC like, int w, int h, bool mono) {
        bmp_ = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(like, w, h);
        dc_ = bmp_ ? CreateCompatibleDC(like) : nullptr;
        if (dc_) saved_ = SelectObject(dc_, bmp_);
    }
    ~TempSurface() {
        if (dc_) {
            SelectObject(dc_, saved_);
            DeleteDC(dc_);
        }
        if (bmp_) DeleteObject(bmp_);
    }
    TempSurface(const TempSurface&) = delete;
    TempSurface& operator=(const TempSurface&) = delete;
    HDC dc() const { return saved_ ? dc_ : nullptr; }

private:
    HBITMAP bmp_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ saved_ = nullptr;
};

}  // namespace

bool TransparentBlit(HDC hdc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF key) {
    if (!hdc || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    key &= 0x00FFFFFF;
    // Colour on colour the drawing layer does the masked copy in one pass,
    // without the temporary pictures below.
    if (platform::TransparentBlt(hdc, x, y, w, h, src, sx, sy, sw, sh, key)) return true;
    TempSurface copy(hdc, w, h, false);
    TempSurface mask(hdc, w, h, true);
    if (!copy.dc() || !mask.dc()) return false;

    // The copy starts as key colour, so whatever part of the source lies
    // outside its bitmap stays transparent instead of turning black.
    HBRUSH key_brush = CreateSolidBrush(key);
    const RECT all{0, 0, w, h};
    FillRect(copy.dc(), &all, key_brush);
    DeleteObject(key_brush);
    if (w == sw && h == sh) {
        BitBlt(copy.dc(), 0, 0, w, h, src, sx, sy, SRCCOPY);
    } else {
        // Nearest neighbour keeps the key colour exact.
        const int old_mode = SetStretchBltMode(copy.dc(), COLORONCOLOR);
        StretchBlt(copy.dc(), 0, 0, w, h, src, sx, sy, sw, sh, SRCCOPY);
        SetStretchBltMode(copy.dc(), old_mode);
    }

    // Mask: 1 where the copy shows the key colour.
    SetBkColor(copy.dc(), key);
    BitBlt(mask.dc(), 0, 0, w, h, copy.dc(), 0, 0, SRCCOPY);

    // Key pixels of the copy become black.
    SetBkColor(copy.dc(), RGB(0, 0, 0));
    SetTextColor(copy.dc(), RGB(255, 255, 255));
    BitBlt(copy.dc(), 0, 0, w, h, mask.dc(), 0, 0, SRCAND);

    // Clear the destination under opaque pixels, then paint the copy in.
    const COLORREF old_bk = SetBkColor(hdc, RGB(255, 255, 255));
    const COLORREF old_text = SetTextColor(hdc, RGB(0, 0, 0));
    BitBlt(hdc, x, y, w, h, mask.dc(), 0, 0, SRCAND);
    SetBkColor(hdc, old_bk);
    SetTextColor(hdc, old_text);
    BitBlt(hdc, x, y, w, h, copy.dc(), 0, 0, SRCPAINT);
    return true;
}

namespace {

// One piece of a nine-grid: a source rectangle and where it goes.
struct Piece {
    int sx, sy, sw, sh;
    int x, y, w, h;
    bool keyed;
    bool single = false;  // the one piece of an area without margins
};

using PieceDraw = std::function<void(const Piece&)>;

// Lays out the pieces the margins call for. Returns false for the single
// unsplit piece (whose drawing result the caller reports).
bool ForEachPiece(const AreaRecord& a, int x, int y, int w, int h, const PieceDraw& draw) {
    const int l = a.rc.left, t = a.rc.top, r = a.rc.right, b = a.rc.bottom;
    const int sw = r - l, sh = b - t;
    const int L = a.step_left, R = a.step_right, T = a.step_top, B = a.step_bottom;
    if (w == 0) w = sw;
    if (h == 0) h = sh;
    if (L == 0 && T == 0) {
        draw(Piece{l, t, sw, sh, x, y, w, h, false, true});
        return false;
    }
    if (L == 0) {  // three horizontal bands
        draw(Piece{l, t, sw, T, x, y, w, T, true});
        draw(Piece{l, t + T, sw, sh - T - B, x, y + T, w, h - T - B, false});
        draw(Piece{l, b - B, sw, B, x, y + h - B, w, B, true});
        return true;
    }
    if (T == 0) {  // three vertical bands
        draw(Piece{l, t, L, sh, x, y, L, h, true});
        draw(Piece{l + L, t, sw - L - R, sh, x + L, y, w - L - R, h, false});
        draw(Piece{r - R, t, R, sh, x + w - R, y, R, h, true});
        return true;
    }
    // Corners at their own size, colour-keyed; edges and centre stretched.
    draw(Piece{l, t, L, T, x, y, L, T, true});
    draw(Piece{r - R, t, R, T, x + w - R, y, R, T, true});
    draw(Piece{l, b - B, L, B, x, y + h - B, L, B, true});
    draw(Piece{r - R, b - B, R, B, x + w - R, y + h - B, R, B, true});
    draw(Piece{l + L, t, sw - L - R, T, x + L, y, w - L - R, T, false});
    draw(Piece{l, t + T, L, sh - T - B, x, y + T, L, h - T - B, false});
    draw(Piece{l + L, t + T, sw - L - R, sh - T - B, x + L, y + T, w - L - R, h - T - B, false});
    draw(Piece{r - R, t + T, R, sh - T - B, x + w - R, y + T, R, h - T - B, false});
    draw(Piece{l + L, b - B, sw - L - R, B, x + L, y + h - B, w - L - R, B, false});
    return true;
}

// A piece with no pixels on either side is not drawn: a target smaller
// than the margins must not mirror or smear the edges.
bool Empty(const Piece& p) { return p.w <= 0 || p.h <= 0 || p.sw <= 0 || p.sh <= 0; }

}  // namespace

bool DrawPartGrid(HDC hdc, const CCacheDC& cache, const AreaRecord& area, int x, int y, int w, int h, DWORD rop) {
    HDC src = cache.dc();
    const COLORREF key = cache.transcolor();
    bool single_result = false;
    const bool split = ForEachPiece(area, x, y, w, h, [&](const Piece& p) {
        if (Empty(p)) return;
        if (p.keyed)
            TransparentBlit(hdc, p.x, p.y, p.w, p.h, src, p.sx, p.sy, p.sw, p.sh, key);
        else if (p.single)
            single_result = StretchBlt(hdc, p.x, p.y, p.w, p.h, src, p.sx, p.sy, p.sw, p.sh, rop);
        else
            StretchBlt(hdc, p.x, p.y, p.w, p.h, src, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
    });
    return split || single_result;
}

bool DrawPartTransparentGrid(HDC hdc, const CCacheDC& cache, const AreaRecord& area, int x, int y, int w, int h) {
    HDC src = cache.dc();
    const COLORREF key = cache.transcolor();
    bool single_result = false;
    const bool split = ForEachPiece(area, x, y, w, h, [&](const Piece& p) {
        if (Empty(p)) return;
        single_result = TransparentBlit(hdc, p.x, p.y, p.w, p.h, src, p.sx, p.sy, p.sw, p.sh, key);
    });
    return split || single_result;
}

}  // namespace Skin
