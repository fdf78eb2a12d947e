#include "platform/gdi/raster.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace platform {

using namespace gdi_detail;

namespace {

enum class Rop { Copy, And, Or };

bool RopOf(DWORD rop, Rop* out) {
    switch (rop) {
    case SRCCOPY: *out = Rop::Copy; return true;
    case SRCAND: *out = Rop::And; return true;
    case SRCPAINT: *out = Rop::Or; return true;
    default: return false;
    }
}

constexpr uint32_t Apply(Rop rop, uint32_t d, uint32_t s) {
    switch (rop) {
    case Rop::Copy: return s;
    case Rop::And: return d & s;
    case Rop::Or: return d | s;
    }
    return s;
}

// The source as the blit reads it: a private copy when source and
// destination share a bitmap, so overlapping blits read the old pixels. The
// copy is deep: a shared QImage would make the destination detach and move
// its pixels away from where a DIB section's caller reads them.
std::shared_ptr<Bitmap> SourceFor(const DC& dst, const DC& src) {
    if (src.bitmap != dst.bitmap) return src.bitmap;
    auto copy = std::make_shared<Bitmap>();
    copy->width = src.bitmap->width;
    copy->height = src.bitmap->height;
    copy->mono = src.bitmap->mono;
    copy->bits = src.bitmap->bits;
    copy->image = src.bitmap->image.copy();
    return copy;
}

// One destination rectangle (device coordinates x, y, w, h) fed from one
// source rectangle (device coordinates sx, sy, sw, sh) with the mapping
// column i -> sx + i * sw / w, row j -> sy + j * sh / h.
struct Mapping {
    int x, y, w, h;
    int sx, sy, sw, sh;
    int SrcX(int dx) const { return sx + static_cast<int>(int64_t{dx - x} * sw / w); }
    int SrcY(int dy) const { return sy + static_cast<int>(int64_t{dy - y} * sh / h); }
};

// Calls row(dst_y, src_y, first_x, columns, count) for every run of
// destination pixels that may be drawn: columns[i] is the source column of
// destination column first_x + i, or -1 where it falls outside the source.
template <class RowFn>
void ForEachRow(const DC& dst, const Bitmap& src, const Mapping& m, RowFn row) {
    const QRegion target = dst.Drawable().intersected(QRect(m.x, m.y, m.w, m.h));
    std::vector<int> columns;
    for (const QRect& r : target) {
        columns.resize(static_cast<size_t>(r.width()));
        for (int dx = r.left(); dx <= r.right(); ++dx) {
            const int sx = m.SrcX(dx);
            columns[static_cast<size_t>(dx - r.left())] = sx < 0 || sx >= src.width ? -1 : sx;
        }
        for (int dy = r.top(); dy <= r.bottom(); ++dy) {
            const int sy = m.SrcY(dy);
            if (sy >= 0 && sy < src.height) row(dy, sy, r.left(), columns.data(), r.width());
        }
    }
}

// Calls fn(dst_x, dst_y, src_x, src_y) for every destination pixel that may
// be drawn and whose source pixel lies inside the source bitmap.
template <class Fn>
void ForEachPixel(const DC& dst, const Bitmap& src, const Mapping& m, Fn fn) {
    ForEachRow(dst, src, m, [&](int dy, int sy, int x0, const int* columns, int count) {
        for (int i = 0; i < count; ++i)
            if (columns[i] >= 0) fn(x0 + i, dy, columns[i], sy);
    });
}

template <Rop rop>
void ColourRows(Bitmap& d, const Bitmap& s, const DC& dst, const Mapping& m) {
    ForEachRow(dst, s, m, [&](int dy, int sy, int x0, const int* columns, int count) {
        uint32_t* out = d.Row(dy) + x0;
        const uint32_t* in = s.Row(sy);
        for (int i = 0; i < count; ++i)
            if (columns[i] >= 0) out[i] = Apply(rop, out[i], in[columns[i]]);
    });
}

bool Blit(DC& dst, const DC& src_dc, const Mapping& m, Rop rop) {
    Bitmap& d = *dst.bitmap;
    auto src_ptr = SourceFor(dst, src_dc);
    const Bitmap& s = *src_ptr;
    if (!d.mono && !s.mono) {
        switch (rop) {
        case Rop::Copy: ColourRows<Rop::Copy>(d, s, dst, m); break;
        case Rop::And: ColourRows<Rop::And>(d, s, dst, m); break;
        case Rop::Or: ColourRows<Rop::Or>(d, s, dst, m); break;
        }
    } else if (d.mono && s.mono) {
        ForEachRow(dst, s, m, [&](int dy, int sy, int x0, const int* columns, int count) {
            uint8_t* out = &d.bits[static_cast<size_t>(dy) * d.width + x0];
            const uint8_t* in = &s.bits[static_cast<size_t>(sy) * s.width];
            for (int i = 0; i < count; ++i)
                if (columns[i] >= 0) out[i] = static_cast<uint8_t>(Apply(rop, out[i], in[columns[i]]));
        });
    } else if (d.mono) {
        // Colour to monochrome: the source DC's background colour becomes 1.
        const uint32_t bk = ToPixel(src_dc.bk_color);
        ForEachRow(dst, s, m, [&](int dy, int sy, int x0, const int* columns, int count) {
            uint8_t* out = &d.bits[static_cast<size_t>(dy) * d.width + x0];
            const uint32_t* in = s.Row(sy);
            for (int i = 0; i < count; ++i)
                if (columns[i] >= 0) {
                    const uint8_t bit = SameRgb(in[columns[i]], bk) ? 1 : 0;
                    out[i] = static_cast<uint8_t>(Apply(rop, out[i], bit));
                }
        });
    } else {
        // Monochrome to colour: 1 takes the destination's background colour,
        // 0 its text colour.
        const uint32_t one = ToPixel(dst.bk_color);
        const uint32_t zero = ToPixel(dst.text_color);
        ForEachRow(dst, s, m, [&](int dy, int sy, int x0, const int* columns, int count) {
            uint32_t* out = d.Row(dy) + x0;
            const uint8_t* in = &s.bits[static_cast<size_t>(sy) * s.width];
            for (int i = 0; i < count; ++i)
                if (columns[i] >= 0) out[i] = Apply(rop, out[i], in[columns[i]] ? one : zero);
        });
    }
    return true;
}

// Same-size colour blits go through Qt's raster engine, which has exactly
// these three operations.
void QtBlit(DC& dst, const DC& src_dc, const Mapping& m, Rop rop) {
    auto src_ptr = SourceFor(dst, src_dc);
    const Bitmap& s = *src_ptr;
    const QRect src_rect = QRect(m.sx, m.sy, m.w, m.h).intersected(QRect(0, 0, s.width, s.height));
    if (src_rect.isEmpty()) return;
    const QPoint to(m.x + (src_rect.x() - m.sx), m.y + (src_rect.y() - m.sy));
    QPainter p(&dst.bitmap->image);
    p.setClipRegion(dst.Drawable());
    p.setCompositionMode(rop == Rop::Copy  ? QPainter::CompositionMode_Source
                         : rop == Rop::And ? QPainter::RasterOp_SourceAndDestination
                                           : QPainter::RasterOp_SourceOrDestination);
    p.drawImage(to, s.image, src_rect);
}

}  // namespace

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
    auto dst = GetDC(hdst);
    auto src = GetDC(hsrc);
    Rop op;
    if (!dst || !src || !RopOf(rop, &op)) return FALSE;
    if (!dst->bitmap || !src->bitmap) return FALSE;  // the screen DC has no pixels here
    if (w <= 0 || h <= 0) return TRUE;
    const Mapping m{x + dst->origin_x, y + dst->origin_y, w, h, sx + src->origin_x, sy + src->origin_y, w, h};
    // Small blits (a visualisation bar, a button face) cost more in setting
    // up a painter than in copying their pixels: the row copy does them.
    constexpr int kSmallBlitPixels = 4096;
    if (!dst->bitmap->mono && !src->bitmap->mono && w * h > kSmallBlitPixels) {
        QtBlit(*dst, *src, m, op);
        return TRUE;
    }
    return Blit(*dst, *src, m, op) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
    auto dst = GetDC(hdst);
    auto src = GetDC(hsrc);
    Rop op;
    if (!dst || !src || !RopOf(rop, &op)) return FALSE;
    if (!dst->bitmap || !src->bitmap) return FALSE;
    // Negative extents would mirror; zero ones draw nothing. Neither is drawn.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    const Mapping m{x + dst->origin_x, y + dst->origin_y, w, h, sx + src->origin_x, sy + src->origin_y, sw, sh};
    return Blit(*dst, *src, m, op) ? TRUE : FALSE;
}

namespace {

// A stretched draw of colour pixels over colour pixels: draw(destination,
// source, destination DC, mapping). FALSE, with nothing drawn, when a DC has
// no colour bitmap or an extent is empty.
template <class Draw>
BOOL ColourOverColour(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, Draw draw) {
    auto dst = GetDC(hdst);
    auto src = GetDC(hsrc);
    if (!dst || !src || !dst->bitmap || !src->bitmap) return FALSE;
    if (dst->bitmap->mono || src->bitmap->mono) return FALSE;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    const Mapping m{x + dst->origin_x, y + dst->origin_y, w, h, sx + src->origin_x, sy + src->origin_y, sw, sh};
    auto source = SourceFor(*dst, *src);
    draw(*dst->bitmap, *source, *dst, m);
    return TRUE;
}

}  // namespace

BOOL TransparentBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, UINT key) {
    const uint32_t key_pixel = ToPixel(key);
    return ColourOverColour(hdst, x, y, w, h, hsrc, sx, sy, sw, sh,
                            [key_pixel](Bitmap& d, const Bitmap& s, const DC& dst, const Mapping& m) {
        ForEachRow(dst, s, m, [&](int dy, int sy_, int x0, const int* columns, int count) {
            uint32_t* out = d.Row(dy) + x0;
            const uint32_t* in = s.Row(sy_);
            for (int i = 0; i < count; ++i) {
                if (columns[i] < 0) continue;
                const uint32_t pixel = in[columns[i]];
                out[i] = SameRgb(pixel, key_pixel) ? out[i] | 0xFF000000u : (out[i] & 0xFF000000u) | pixel;
            }
        });
    });
}

BOOL AlphaBlend(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
    if (bf.BlendOp != AC_SRC_OVER) return FALSE;
    const uint32_t sca = bf.SourceConstantAlpha;
    const bool per_pixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
    return ColourOverColour(hdst, x, y, w, h, hsrc, sx, sy, sw, sh,
                            [sca, per_pixel](Bitmap& d, const Bitmap& s, const DC& dst, const Mapping& m) {
        ForEachPixel(dst, s, m, [&](int dx, int dy, int sx_, int sy_) {
            const uint32_t sp = s.Row(sy_)[sx_];
            uint32_t& dp = d.Row(dy)[dx];
            const uint32_t sa = (per_pixel ? sp >> 24 : 255u) * sca / 255;
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t sc = shift == 24 ? sa : ((sp >> shift) & 0xFF) * sca / 255;
                const uint32_t dc = (dp >> shift) & 0xFF;
                out |= std::min<uint32_t>(255, sc + dc * (255 - sa) / 255) << shift;
            }
            dp = out;
        });
    });
}

namespace {

// Fills a device rectangle with a colour, cut by the clip.
void Fill(DC& dc, const QRect& rect, COLORREF color) {
    Bitmap& b = *dc.bitmap;
    const QRegion target = dc.Drawable().intersected(rect);
    if (target.isEmpty()) return;
    if (b.mono) {
        const uint8_t bit = MonoOf(color);
        for (const QRect& r : target)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) b.SetMono(x, y, bit);
        return;
    }
    QPainter p(&b.image);
    p.setClipRegion(target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect, QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

// The brush's colour at a device pixel: pattern brushes repeat from (0,0).
COLORREF BrushColorAt(const DC& dc, const Brush& brush, int x, int y) {
    if (!brush.pattern) return brush.color;
    const Bitmap& p = *brush.pattern;
    const int px = (x % p.width + p.width) % p.width;
    const int py = (y % p.height + p.height) % p.height;
    if (p.mono) return p.MonoAt(px, py) ? dc.bk_color : dc.text_color;
    return FromPixel(p.Row(py)[px]);
}

enum class BrushOp { Copy, Invert };

// Paints a brush into a device rectangle, cut by the clip.
void FillWithBrush(DC& dc, const QRect& rect, const Brush& brush, BrushOp op) {
    if (brush.null) return;
    if (!brush.pattern && op == BrushOp::Copy) return Fill(dc, rect, brush.color);
    Bitmap& b = *dc.bitmap;
    for (const QRect& r : dc.Drawable().intersected(rect))
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const COLORREF c = BrushColorAt(dc, brush, x, y);
                if (b.mono) {
                    const uint8_t bit = MonoOf(c);
                    b.SetMono(x, y, op == BrushOp::Copy ? bit : static_cast<uint8_t>(b.MonoAt(x, y) ^ bit));
                } else {
                    uint32_t& d = b.Row(y)[x];
                    d = op == BrushOp::Copy ? ToPixel(c) : d ^ (ToPixel(c) & 0x00FFFFFFu);
                }
            }
}

QRect DeviceRect(const DC& dc, int l, int t, int r, int b) {
    return QRect(l + dc.origin_x, t + dc.origin_y, r - l, b - t);
}

void Frame(DC& dc, const QRect& r, int width, const Brush& brush) {
    if (r.isEmpty()) return;
    const int wx = std::min(width, r.width());
    const int wy = std::min(width, r.height());
    FillWithBrush(dc, QRect(r.x(), r.y(), r.width(), wy), brush, BrushOp::Copy);
    FillWithBrush(dc, QRect(r.x(), r.y() + r.height() - wy, r.width(), wy), brush, BrushOp::Copy);
    FillWithBrush(dc, QRect(r.x(), r.y(), wx, r.height()), brush, BrushOp::Copy);
    FillWithBrush(dc, QRect(r.x() + r.width() - wx, r.y(), wx, r.height()), brush, BrushOp::Copy);
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
    auto dc = GetDC(hdc);
    auto brush = Get<Brush>(hbrush, Kind::Brush);
    if (!dc || !rect || !brush) return 0;
    if (!dc->bitmap || brush->null) return 1;
    FillWithBrush(*dc, DeviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom), *brush, BrushOp::Copy);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
    auto dc = GetDC(hdc);
    auto brush = Get<Brush>(hbrush, Kind::Brush);
    if (!dc || !rect || !brush) return 0;
    if (!dc->bitmap || brush->null) return 1;
    Frame(*dc, DeviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom), 1, *brush);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (!dc->bitmap) return TRUE;
    const QRect r = DeviceRect(*dc, left, top, right, bottom);
    if (dc->brush) FillWithBrush(*dc, r, *dc->brush, BrushOp::Copy);
    if (dc->pen && !dc->pen->null) {
        Brush outline;
        outline.color = dc->pen->color;
        Frame(*dc, r, dc->pen->width, outline);
    }
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    auto dc = GetDC(hdc);
    if (!dc || (rop != PATCOPY && rop != PATINVERT)) return FALSE;
    if (!dc->bitmap || !dc->brush) return TRUE;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const QRect r(x + dc->origin_x, y + dc->origin_y, w, h);
    FillWithBrush(*dc, r, *dc->brush, rop == PATCOPY ? BrushOp::Copy : BrushOp::Invert);
    return TRUE;
}

namespace {

// Sets one device pixel to a colour when the clip allows it.
void Plot(Bitmap& b, const QRegion& drawable, int x, int y, COLORREF color) {
    if (!drawable.contains(QPoint(x, y))) return;
    if (b.mono)
        b.SetMono(x, y, MonoOf(color));
    else
        b.Row(y)[x] = ToPixel(color);
}

// Calls fn(x, y) for the pixels of the thin line from (x0, y0) towards
// (x1, y1): one per step along the longer axis, the end point left out. Only
// steps whose pixel along the longer axis lies in [low, high) are visited, so
// a line reaching far outside the bitmap costs no more than one inside it.
template <class Fn>
void ForEachLinePixel(int64_t x0, int64_t y0, int64_t x1, int64_t y1, QSize size, int margin, Fn fn) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const bool along_x = std::abs(dx) >= std::abs(dy);
    const int64_t steps = along_x ? std::abs(dx) : std::abs(dy);
    const int64_t start = along_x ? x0 : y0;
    const int64_t sign = (along_x ? dx : dy) < 0 ? -1 : 1;
    const int64_t low = -margin, high = (along_x ? size.width() : size.height()) + margin;
    // The step at which the longer coordinate start + sign * i reaches v.
    const auto step_at = [&](int64_t v) { return (v - start) * sign; };
    const int64_t first = std::max<int64_t>(0, std::min(step_at(low), step_at(high - 1)));
    const int64_t last = std::min(steps - 1, std::max(step_at(low), step_at(high - 1)));
    for (int64_t i = first; i <= last; ++i) {
        // Rounded to the nearest pixel, halves away from the start. Products
        // of two coordinate spans need more than 64 bits.
        const auto along = [&](int64_t d) {
            const __int128 twice = __int128{2} * i * d + (d < 0 ? -steps : steps);
            return static_cast<int64_t>(twice / (__int128{2} * steps));
        };
        fn(x0 + along(dx), y0 + along(dy));
    }
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    const POINT from = dc->position;
    dc->position = POINT{x, y};
    if (!dc->bitmap || !dc->pen || dc->pen->null) return TRUE;
    Bitmap& b = *dc->bitmap;
    const QRegion drawable = dc->Drawable();
    const int width = dc->pen->width;
    const COLORREF color = dc->pen->color;
    const int64_t x0 = from.x + dc->origin_x, y0 = from.y + dc->origin_y;
    const int64_t x1 = int64_t{x} + dc->origin_x, y1 = int64_t{y} + dc->origin_y;
    ForEachLinePixel(x0, y0, x1, y1, QSize(b.width, b.height), width, [&](int64_t px, int64_t py) {
        if (py < -width || py >= b.height + width || px < -width || px >= b.width + width) return;
        const int left = static_cast<int>(px) - (width - 1) / 2;
        const int top = static_cast<int>(py) - (width - 1) / 2;
        for (int sy = top; sy < top + width; ++sy)
            for (int sx = left; sx < left + width; ++sx) Plot(b, drawable, sx, sy, color);
    });
    return TRUE;
}

}  // namespace platform
