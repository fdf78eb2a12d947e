/*
 * Backs a shape with a native child window: Create makes it and keeps the handle in hwnd_, and the
 * other calls are forwarded to platform window functions on that handle. Create therefore has to
 * succeed before they mean anything, since hwnd_ is null until then. GetRect also needs
 * container_, because it answers relative to the container's window, not to the screen.
 */
#include "skin/shapes/shape_wnd.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"

namespace Skin {

using namespace platform;

ShapeWnd::~ShapeWnd() {
    // Destroying a parent window destroys its children too, so the handle may already be dead when
    // the shape goes; IsWindow keeps it from being destroyed twice.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

BOOL ShapeWnd::Create(const wchar_t* class_name, HWND parent, const RECT* rect, const wchar_t* text, DWORD style,
                      DWORD ex_style, int id, int acckey, const wchar_t*) {
    id_ = id;
    acckey_ = acckey;
    style_ = style;
    const RECT place = rect ? *rect : RECT{};
    // A null rect gives a window of size zero at the origin. The id travels in the menu parameter,
    // which for a child window is its identifier; going through unsigned first keeps a negative id
    // from being sign-extended, so -1 is passed as 0xFFFFFFFF on 64-bit too.
    hwnd_ = CreateWindowEx(ex_style, class_name, text, style, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, parent,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<unsigned>(id))), nullptr,
                           nullptr);
    return hwnd_ ? TRUE : FALSE;
}

BOOL ShapeWnd::GetRect(RECT* out) {
    RECT mine, frame;
    // Both rectangles are in screen coordinates, so subtracting the frame's corner makes the
    // result relative to the container's window corner, not its client area. A child at (110, 220)
    // in a container at (100, 200) answers (10, 20).
    if (!out || !GetWindowRect(hwnd_, &mine) || !container_ || !GetWindowRect(container_->GetHwnd(), &frame))
        return FALSE;
    *out = RECT{mine.left - frame.left, mine.top - frame.top, mine.right - frame.left, mine.bottom - frame.top};
    return TRUE;
}

BOOL ShapeWnd::GetClientRect(RECT* out) { return ::platform::GetClientRect(hwnd_, out); }
int ShapeWnd::GetRegion(HRGN target) { return GetWindowRgn(hwnd_, target); }
BOOL ShapeWnd::SetRegion(HRGN region, BOOL redraw) { return SetWindowRgn(hwnd_, region, redraw) ? TRUE : FALSE; }
BOOL ShapeWnd::Invalidate(BOOL erase) { return ::platform::InvalidateRect(hwnd_, nullptr, erase); }
BOOL ShapeWnd::InvalidateRect(const RECT* rect, BOOL erase) { return ::platform::InvalidateRect(hwnd_, rect, erase); }
BOOL ShapeWnd::ValidateRect(const RECT* rect) { return ::platform::ValidateRect(hwnd_, rect); }

BOOL ShapeWnd::InvalidateRegion(BOOL erase) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, and answers ERROR when the window
    // has none. A null region then stands for the whole client area.
    const bool has = GetWindowRgn(hwnd_, rgn) != ERROR;
    const BOOL done = ::platform::InvalidateRgn(hwnd_, has ? rgn : nullptr, erase);
    DeleteObject(rgn);
    return done;
}

BOOL ShapeWnd::ValidateRegion() {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(hwnd_, rgn) != ERROR;
    const BOOL done = ::platform::ValidateRgn(hwnd_, has ? rgn : nullptr);
    DeleteObject(rgn);
    return done;
}

// ShowWindow returns whether the window was visible before, so FALSE here does not mean failure.
BOOL ShapeWnd::Show(bool show) { return ShowWindow(hwnd_, show ? SW_SHOWNORMAL : SW_HIDE); }
bool ShapeWnd::IsEnabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
// EnableWindow returns nonzero when the window was disabled before, so this is true when it was
// enabled before the call.
bool ShapeWnd::Enable(bool enable) { return EnableWindow(hwnd_, enable) == FALSE; }

BOOL ShapeWnd::Move(HWND insert_after, const RECT* rect, UINT flags) {
    // A rect is required even when flags make SetWindowPos ignore position and size.
    if (!rect) return FALSE;
    return SetWindowPos(hwnd_, insert_after, rect->left, rect->top, rect->right - rect->left,
                        rect->bottom - rect->top, flags);
}

UINT_PTR ShapeWnd::SetTimer(UINT_PTR id, UINT elapse_ms) { return ::platform::SetTimer(hwnd_, id, elapse_ms); }
BOOL ShapeWnd::KillTimer(UINT_PTR id) { return ::platform::KillTimer(hwnd_, id); }
BOOL ShapeWnd::ScreenToShape(POINT* point) { return ScreenToClient(hwnd_, point); }

}  // namespace Skin
