/*
 * Holds the state every shape shares and turns requests in shape coordinates into calls on its
 * container, which does the actual repainting, validating and timing. The shape has no window of
 * its own, so until set_container has been called those requests fail or do nothing, while the
 * stored rectangle, flags and region can still be changed. Regions are kept relative to the shape
 * and are placed in the container through temporary copies.
 */
#include "skin/shape.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"

namespace Skin {

using namespace platform;

namespace {

// The shape's region placed at its position in the container (a new region).
HRGN PlacedRegion(HRGN region, const RECT& rect) {
    // Without a region the rectangle stands in, and it is already in container coordinates. With
    // one, a copy is shifted so that the shape's own region stays relative; the caller deletes the
    // result.
    HRGN placed = region ? CreateRectRgn(0, 0, 0, 0) : CreateRectRgnIndirect(&rect);
    if (placed && region) {
        CombineRgn(placed, region, nullptr, RGN_COPY);
        OffsetRgn(placed, rect.left, rect.top);
    }
    return placed;
}

}  // namespace

Shape::~Shape() {
    if (region_) DeleteObject(region_);
}

BOOL Shape::Create(const wchar_t*, HWND, const RECT* rect, const wchar_t*, DWORD style, DWORD, int id, int acckey,
                   const wchar_t* tip) {
    id_ = id;
    acckey_ = acckey;
    if (rect) rect_ = *rect;
    style_ = style;
    // The flag is only ever cleared here, since flags_ starts out with kVisible set.
    if (!(style & WS_VISIBLE)) flags_ &= ~kVisible;
    if (tip) tip_ = tip;
    return TRUE;
}

BOOL Shape::GetRect(RECT* out) {
    if (out) *out = rect_;
    return TRUE;
}

BOOL Shape::GetHitRect(RECT* out) {
    if (out) *out = RECT{rect_.left - 5, rect_.top - 5, rect_.right + 5, rect_.bottom + 5};
    return TRUE;
}

BOOL Shape::GetClientRect(RECT* out) {
    if (out) *out = RECT{0, 0, Width(), Height()};
    return TRUE;
}

int Shape::GetRegion(HRGN target) {
    if (!region_ || !target) return ERROR;
    return CombineRgn(target, region_, nullptr, RGN_COPY);
}

BOOL Shape::SetRegion(HRGN region, BOOL redraw) {
    // The comparison lets a caller set the region already held, for instance just to redraw,
    // without freeing it first.
    if (region_ && region_ != region) DeleteObject(region_);
    region_ = region;
    if (redraw && container_) {
        HRGN placed = PlacedRegion(region_, rect_);
        container_->InvalidateRgn(placed, redraw);
        if (placed) DeleteObject(placed);
    }
    return TRUE;
}

BOOL Shape::Invalidate(BOOL erase) {
    if (!IsVisible() || !container_) return FALSE;
    return container_->RedrawRect(&rect_, erase);
}

BOOL Shape::InvalidateRect(const RECT* rect, BOOL erase) {
    if (!IsVisible() || !container_) return FALSE;
    if (!rect) return container_->RedrawRect(&rect_, erase);
    // For a shape at (50, 20), {0, 0, 10, 10} becomes {50, 20, 60, 30}.
    RECT r{rect->left + rect_.left, rect->top + rect_.top, rect->right + rect_.left, rect->bottom + rect_.top};
    return container_->RedrawRect(&r, erase);
}

BOOL Shape::ValidateRect(const RECT* rect) {
    return container_ ? container_->ValidateRect(rect ? rect : &rect_) : FALSE;
}

BOOL Shape::InvalidateRegion(BOOL erase) {
    if (!IsVisible() || !container_) return FALSE;
    HRGN placed = PlacedRegion(region_, rect_);
    const BOOL done = container_->InvalidateRgn(placed, erase);
    if (placed) DeleteObject(placed);
    return done;
}

BOOL Shape::ValidateRegion() {
    if (!container_) return FALSE;
    HRGN placed = PlacedRegion(region_, rect_);
    const BOOL done = container_->ValidateRgn(placed);
    if (placed) DeleteObject(placed);
    return done;
}

BOOL Shape::Show(bool show) {
    flags_ = show ? (flags_ | kVisible) : (flags_ & ~kVisible);
    return TRUE;
}

bool Shape::Enable(bool enable) {
    const bool previous = IsEnabled();
    // Setting the same state again costs no repaint.
    if (previous != enable) {
        flags_ = enable ? (flags_ | kEnabled) : (flags_ & ~kEnabled);
        Invalidate(TRUE);
    }
    return previous;
}

BOOL Shape::Move(HWND, const RECT* rect, UINT) {
    if (!rect) return FALSE;
    const RECT old = rect_;
    rect_ = *rect;
    if (container_) {
        // One box covers both places, including any gap: moving {0, 0, 10, 10} to {20, 0, 30, 10}
        // redraws {0, 0, 30, 10}. The new rectangle is stored first, so the repaint finds the
        // shape at its new place.
        const RECT both{std::min(old.left, rect_.left), std::min(old.top, rect_.top),
                        std::max(old.right, rect_.right), std::max(old.bottom, rect_.bottom)};
        container_->RedrawRect(&both, TRUE);
    }
    return TRUE;
}

UINT_PTR Shape::SetTimer(UINT_PTR id, UINT elapse_ms) {
    // Passing this tells the container which shape the timer belongs to; 0 means no timer was set.
    return container_ ? container_->SetTimer(id, elapse_ms, this) : 0;
}

BOOL Shape::KillTimer(UINT_PTR id) { return container_ ? container_->KillTimer(id) : FALSE; }

BOOL Shape::ScreenToShape(POINT* point) {
    // The point goes from screen to client coordinates first, because rect_ is measured in the
    // latter.
    if (!point || !container_ || !container_->ScreenToClient(point)) return FALSE;
    point->x -= rect_.left;
    point->y -= rect_.top;
    return TRUE;
}

}  // namespace Skin
