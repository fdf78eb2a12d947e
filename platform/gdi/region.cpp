// Regions are QRegions: Qt keeps them as Y-X bands of rectangles, merged the
// same way GDI merges them, so the rectangles a region lists are the same.
#include "platform/gdi/region.h"

#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace platform {

using namespace gdi_detail;

namespace {

// The answer comes from the rectangle count alone, so it relies on QRegion merging neighbours. Two
// 10 by 10 squares side by side merge into one rectangle and give SIMPLEREGION, while an L shape
// needs two and gives COMPLEXREGION.
int KindOf(const QRegion& r) {
    const int n = r.rectCount();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Half-open edges become an origin and an extent: (2, 3, 10, 7) is 8 wide and 4 high. Reversed or
// equal edges give an empty region, so callers that accept corners in either order must sort them
// first.
QRegion RectRegion(int l, int t, int r, int b) {
    if (r <= l || b <= t) return QRegion();
    return QRegion(l, t, r - l, b - t);
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Corners given in either order make the same rectangle.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    auto rgn = std::make_shared<Region>();
    rgn->rgn = RectRegion(left, top, right, bottom);
    return MakeHandle<HRGN>(rgn);
}

HRGN CreateRectRgnIndirect(const RECT* r) {
    return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

// The region object is changed in place, so the handle keeps its identity and other holders of the
// same object see the new rectangle.
BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
    auto rgn = GetRegion(h);
    if (!rgn) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    rgn->rgn = RectRegion(left, top, right, bottom);
    return TRUE;
}

// Each operation builds its full result before the assignment, so the destination may be the same
// region as either operand.
int CombineRgn(HRGN hdst, HRGN ha, HRGN hb, int mode) {
    auto dst = GetRegion(hdst);
    auto a = GetRegion(ha);
    if (!dst || !a) return ERROR;
    // Handled before the second operand is looked up, since a copy has to work with a null one.
    if (mode == RGN_COPY) {
        dst->rgn = a->rgn;
        return KindOf(dst->rgn);
    }
    auto b = GetRegion(hb);
    if (!b) return ERROR;
    switch (mode) {
    case RGN_AND: dst->rgn = a->rgn.intersected(b->rgn); break;
    case RGN_OR: dst->rgn = a->rgn.united(b->rgn); break;
    case RGN_XOR: dst->rgn = a->rgn.xored(b->rgn); break;
    case RGN_DIFF: dst->rgn = a->rgn.subtracted(b->rgn); break;
    // An unknown mode leaves the destination as it was.
    default: return ERROR;
    }
    return KindOf(dst->rgn);
}

int OffsetRgn(HRGN h, int dx, int dy) {
    auto rgn = GetRegion(h);
    if (!rgn) return ERROR;
    rgn->rgn.translate(dx, dy);
    return KindOf(rgn->rgn);
}

// Right and bottom edges are outside: a region made from (0, 0, 10, 10) contains (9, 9) but not
// (10, 10). A bad handle gives FALSE, the same answer as a miss.
BOOL PtInRegion(HRGN h, int x, int y) {
    auto rgn = GetRegion(h);
    return rgn && rgn->rgn.contains(QPoint(x, y)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN ha, HRGN hb) {
    auto a = GetRegion(ha);
    auto b = GetRegion(hb);
    return a && b && a->rgn == b->rgn ? TRUE : FALSE;
}

// An empty region gives an all-zero box together with NULLREGION, which is distinct from ERROR,
// where the box is not written.
int GetRgnBox(HRGN h, RECT* box) {
    auto rgn = GetRegion(h);
    if (!rgn || !box) return ERROR;
    *box = rgn->rgn.isEmpty() ? RECT{} : ToRect(rgn->rgn.boundingRect());
    return KindOf(rgn->rgn);
}

DWORD GetRegionData(HRGN h, DWORD size, RGNDATA* data) {
    auto rgn = GetRegion(h);
    if (!rgn) return 0;
    const DWORD count = static_cast<DWORD>(rgn->rgn.rectCount());
    const DWORD needed = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
    // The same number is returned for a query and for a successful fill, so a caller tells them
    // apart by the size it passed in. A buffer that is too small is not touched.
    if (!data || size < needed) return needed;
    data->rdh = RGNDATAHEADER{};
    data->rdh.nCount = count;
    data->rdh.nRgnSize = count * sizeof(RECT);
    data->rdh.rcBound = rgn->rgn.isEmpty() ? RECT{} : ToRect(rgn->rgn.boundingRect());
    char* out = reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER);
    for (const QRect& r : rgn->rgn) {
        const RECT rc = ToRect(r);
        std::memcpy(out, &rc, sizeof rc);
        out += sizeof rc;
    }
    return needed;
}

HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data) {
    if (xform || !data || size < sizeof(RGNDATAHEADER)) return nullptr;
    const RGNDATAHEADER& h = data->rdh;
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
    // Dividing the space left by the size of a RECT avoids the overflow that multiplying a huge
    // count could cause. The subtraction cannot wrap, because the size was checked against the
    // header above. With room for two rectangles, a count of three is refused.
    if (h.nCount > (size - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
    const char* in = reinterpret_cast<const char*>(data) + sizeof(RGNDATAHEADER);
    QList<QRect> rects;
    rects.reserve(h.nCount);
    for (DWORD i = 0; i < h.nCount; ++i) {
        RECT rc;
        std::memcpy(&rc, in + i * sizeof(RECT), sizeof rc);
        // Empty and reversed rectangles are dropped rather than failing the call, so a list of
        // nothing else yields an empty region.
        if (rc.right > rc.left && rc.bottom > rc.top) rects.push_back(ToQRect(rc));
    }
    // Any order of rectangles gives the canonical banding.
    auto rgn = std::make_shared<Region>();
    for (const QRect& r : rects) rgn->rgn += r;
    return MakeHandle<HRGN>(rgn);
}

int SelectClipRgn(HDC hdc, HRGN h) {
    auto dc = GetDC(hdc);
    if (!dc) return ERROR;
    // A null handle means "no clip", which differs from an empty clip region: the first lets the
    // whole surface be drawn, the second nothing.
    if (!h) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    auto rgn = GetRegion(h);
    if (!rgn) return ERROR;
    dc->clip = rgn->rgn;
    return KindOf(*dc->clip);
}

int GetClipRgn(HDC hdc, HRGN h) {
    auto dc = GetDC(hdc);
    auto rgn = GetRegion(h);
    // The handle must already name a region, since this fills an existing one. When the DC has no
    // clip that region keeps its old contents.
    if (!dc || !rgn) return -1;
    if (!dc->clip) return 0;
    rgn->rgn = *dc->clip;
    return 1;
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = GetDC(hdc);
    if (!dc) return ERROR;
    // The clip is kept in device coordinates, so the origin is added first: with origin (5, 5),
    // the rectangle (0, 0, 10, 10) cuts at (5, 5, 15, 15).
    const QRegion r = RectRegion(left + dc->origin_x, top + dc->origin_y, right + dc->origin_x, bottom + dc->origin_y);
    if (dc->clip) {
        dc->clip = dc->clip->intersected(r);
    } else {
        // Without a clip the whole surface was drawable.
        const QRegion surface = dc->bitmap ? QRegion(0, 0, dc->bitmap->width, dc->bitmap->height) : QRegion();
        // A DC without a bitmap starts from an empty surface, so its clip becomes empty.
        dc->clip = surface.intersected(r);
    }
    return KindOf(*dc->clip);
}

int GetClipBox(HDC hdc, RECT* box) {
    auto dc = GetDC(hdc);
    if (!dc || !box) return ERROR;
    // Reversed corners are not sorted here or above; the box is taken from what can be drawn, then
    // the origin is subtracted to return to logical coordinates.
    const QRegion r = dc->Drawable();
    *box = r.isEmpty() ? RECT{} : ToRect(r.boundingRect().translated(-dc->origin_x, -dc->origin_y));
    return KindOf(r);
}

}  // namespace platform
