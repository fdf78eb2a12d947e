// Shapes: the windowless widgets a skinned window is drawn from, and the
// interface a shape calls on its window (ContainerBase). A shape's rectangle
// is in its window's client coordinates; its region, what it paints and the
// points of the mouse messages it is given are relative to its own top-left
// corner.
#pragma once

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"
#include "skin/skin_scheme.h"

namespace Skin {

// The face a button, image or slider shows, as the theme's part state counts
// it (from the shape's face base).
enum FaceState { kFaceNormal = 1, kFaceHot = 2, kFacePressed = 3 };

class Shape;

namespace detail {

// The window side of the shapes; every skinned frame implements it.
class ContainerBase {
public:
    virtual ~ContainerBase() = default;
    // Repaints the background and the shapes under rect (client coordinates;
    // null: the DC's clip box) at once. erase is ignored.
    virtual platform::BOOL RedrawRect(const platform::RECT* rect, platform::BOOL erase) = 0;
    virtual platform::BOOL InvalidateRgn(platform::HRGN rgn, platform::BOOL erase) = 0;
    virtual platform::BOOL ValidateRect(const platform::RECT* rect) = 0;
    virtual platform::BOOL ValidateRgn(platform::HRGN rgn) = 0;
    virtual platform::BOOL ScreenToClient(platform::POINT* point) = 0;
    // From the window to itself: the points stay as they are.
    virtual int MapWindowPoints(platform::HWND target, platform::POINT* points, platform::UINT count) = 0;
    // The shape then gets every mouse message until ReleaseCapture.
    virtual platform::HWND SetCapture(Shape* shape) = 0;
    virtual platform::BOOL ReleaseCapture(Shape* shape) = 0;
    // A window timer whose WM_TIMER goes to the shape (an id already mapped
    // keeps its first shape).
    virtual platform::UINT_PTR SetTimer(platform::UINT_PTR id, platform::UINT elapse_ms, Shape* shape) = 0;
    virtual platform::BOOL KillTimer(platform::UINT_PTR id) = 0;
    // Runs the frame's own message map directly; true when it handled it.
    virtual platform::BOOL SendMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) = 0;
    // The frame's current scheme (no reference added; null before a theme).
    virtual ISkinScheme* GetScheme() = 0;
    // The frame's theme window id, 30 to 35.
    virtual int GetKind() = 0;
    virtual platform::HWND GetHwnd() = 0;
    // Makes a shape of the kind named (any other name makes a child window
    // of that class, a ShapeWnd) and creates it; null when that fails.
    virtual Shape* CreateShape(const wchar_t* class_name, platform::HWND parent, const platform::RECT* rect,
                               const wchar_t* text, platform::DWORD style, platform::DWORD ex_style, int id,
                               int acckey, const wchar_t* tip);
    // Sends the shape WM_CREATE and takes it over; false when the shape
    // refused (the caller keeps it).
    virtual bool AddShape(Shape* shape) = 0;
    // The first shape with the id in the container's list, or null.
    virtual Shape* FindShape(int id) = 0;
};

}  // namespace detail

class Shape {
public:
    Shape() = default;
    virtual ~Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // Every kind answers the messages its container forwards; true when handled.
    virtual platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                                platform::LPARAM lparam, platform::LRESULT& result,
                                                platform::DWORD map_id = 0) = 0;
    // Stores id, acckey, rectangle and style (a style without WS_VISIBLE makes
    // a hidden shape) and the tip when given. Returns 1.
    virtual platform::BOOL Create(const wchar_t* class_name, platform::HWND parent, const platform::RECT* rect,
                                  const wchar_t* text, platform::DWORD style, platform::DWORD ex_style, int id,
                                  int acckey, const wchar_t* tip);
    virtual platform::BOOL GetRect(platform::RECT* out);
    virtual bool IsDragArea() { return false; }
    // The rectangle grown by 5 pixels on every side.
    virtual platform::BOOL GetHitRect(platform::RECT* out);
    virtual platform::BOOL GetClientRect(platform::RECT* out);
    // Copies the region into target; ERROR when the shape has none.
    virtual int GetRegion(platform::HRGN target);
    // Takes the region (the shape owns it); with redraw the container
    // invalidates it at the shape's position.
    virtual platform::BOOL SetRegion(platform::HRGN region, platform::BOOL redraw);
    // Repaints the shape at once; 0 when hidden.
    virtual platform::BOOL Invalidate(platform::BOOL erase = platform::TRUE);
    // rect relative to the shape (null: all of it); 0 when hidden.
    virtual platform::BOOL InvalidateRect(const platform::RECT* rect, platform::BOOL erase = platform::TRUE);
    // rect in container coordinates (null: the shape's rectangle).
    virtual platform::BOOL ValidateRect(const platform::RECT* rect);
    virtual platform::BOOL InvalidateRegion(platform::BOOL erase = platform::TRUE);
    virtual platform::BOOL ValidateRegion();
    // Sets the visible flag; nothing is redrawn.
    virtual platform::BOOL Show(bool show);
    virtual bool IsVisible() const { return (flags_ & kVisible) != 0; }
    virtual bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
    // Returns the previous state; a change redraws the shape.
    virtual bool Enable(bool enable);
    // Takes the new rectangle and redraws the old and the new place.
    virtual platform::BOOL Move(platform::HWND insert_after, const platform::RECT* rect, platform::UINT flags);
    virtual platform::UINT_PTR SetTimer(platform::UINT_PTR id, platform::UINT elapse_ms);
    virtual platform::BOOL KillTimer(platform::UINT_PTR id);
    virtual platform::BOOL ScreenToShape(platform::POINT* point);
    // Whether a completed click on shapes 4 and 3 closes and minimises the frame.
    virtual bool IsClickable() { return true; }

    int id() const { return id_; }
    int acckey() const { return acckey_; }
    platform::DWORD style() const { return style_; }
    const std::wstring& tip() const { return tip_; }
    const platform::RECT& rect() const { return rect_; }
    // The region relative to the shape, or null; still owned by the shape.
    platform::HRGN region() const { return region_; }
    detail::ContainerBase* container() const { return container_; }
    void set_container(detail::ContainerBase* container) { container_ = container; }

protected:
    static constexpr platform::DWORD kEnabled = 1;
    static constexpr platform::DWORD kVisible = 2;

    // The frame's scheme and kind, for drawing (null and 0 without a container).
    ISkinScheme* Scheme() const { return container_ ? container_->GetScheme() : nullptr; }
    int Kind() const { return container_ ? container_->GetKind() : 0; }
    int Width() const { return rect_.right - rect_.left; }
    int Height() const { return rect_.bottom - rect_.top; }

    int id_ = -1;
    platform::HRGN region_ = nullptr;
    platform::RECT rect_;
    platform::DWORD style_ = 0;
    int acckey_ = 0;
    std::wstring tip_;
    detail::ContainerBase* container_ = nullptr;
    platform::DWORD flags_ = kEnabled | kVisible;
};

// The shape with the id when it is of kind T; null for a missing id or a
// shape of another kind, so a theme that gives an id another kind cannot make
// a caller use it as the wrong one.
template <class T>
T* FindShapeAs(detail::ContainerBase* container, int id) {
    return container ? dynamic_cast<T*>(container->FindShape(id)) : nullptr;
}

}  // namespace Skin
