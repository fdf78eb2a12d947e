// ContainerImpl<T>: the window side of the shapes for a skinned frame T. It
// owns the frame's shapes, routes mouse, paint, timer and capture messages to
// them, paints the frame from the theme through a memory bitmap (shapes made
// first lie on top) and follows theme changes.
//
// T provides
//   static constexpr int kThemeWindow;           its theme window id, 30 to 35
//                                                (or int ThemeWindow() const)
// and may provide
//   void OnTheme(Skin::ISkinScheme* scheme);     the theme hook, run before each
//                                                layout (size, region ...)
//   void PaintOverBackground(platform::HDC dc);  draws over the background,
//                                                under the shapes
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/window/accelerator.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/tooltips.h"
#include "platform/window/window.h"
#include "skin/apply_layout.h"
#include "skin/shape.h"
#include "skin/skin_mgr.h"

namespace Skin {

// Turns the messages of one window into calls on a list of shapes, and serves the shapes' requests
// for capture, timers and repainting with that window. A mouse message takes two steps: RouteMouse
// stores its target in current_ and hands it the message, then ProcessContainerMessage reads
// current_ to work out hover, press and click. WM_CREATE fetches the scheme and lays the shapes
// out; WM_DESTROY deletes them and drops the scheme. Painting walks shapes_ backwards and hit
// testing forwards, so of two overlapping shapes the one drawn last is hit first.
template <class T>
class ContainerImpl : public detail::ContainerBase {
public:
    ContainerImpl() = default;
    // Shapes left (a window that never got WM_DESTROY) go quietly: the frame
    // they would talk to is already gone.
    ~ContainerImpl() override {
        // After a WM_DESTROY the list is already empty, so no shape is deleted twice.
        for (Shape* s : shapes_) delete s;
    }

    // ContainerBase.
    platform::BOOL RedrawRect(const platform::RECT* rect, platform::BOOL) override {
        // Paints at once, without waiting for WM_PAINT. The update region stays as it is, so an
        // area that was invalid is painted again later.
        const platform::HWND hwnd = Hwnd();
        platform::HDC dc = platform::GetDC(hwnd);
        if (!dc) return platform::FALSE;
        platform::RECT area;
        if (rect)
            area = *rect;
        else
            platform::GetClipBox(dc, &area);
        Paint(dc, area);
        platform::ReleaseDC(hwnd, dc);
        return platform::TRUE;
    }
    platform::BOOL InvalidateRgn(platform::HRGN rgn, platform::BOOL erase) override {
        return platform::InvalidateRgn(Hwnd(), rgn, erase);
    }
    platform::BOOL ValidateRect(const platform::RECT* rect) override { return platform::ValidateRect(Hwnd(), rect); }
    platform::BOOL ValidateRgn(platform::HRGN rgn) override { return platform::ValidateRgn(Hwnd(), rgn); }
    platform::BOOL ScreenToClient(platform::POINT* point) override { return platform::ScreenToClient(Hwnd(), point); }
    int MapWindowPoints(platform::HWND, platform::POINT*, platform::UINT) override { return 0; }
    platform::HWND SetCapture(Shape* shape) override {
        // From now on RouteMouse sends this shape the mouse messages wherever the pointer is,
        // until capture_ is cleared.
        capture_ = shape;
        return platform::SetCapture(Hwnd());
    }
    platform::BOOL ReleaseCapture(Shape*) override {
        // The window hears WM_CAPTURECHANGED while the shape is still the capture.
        const platform::BOOL done = platform::GetCapture() == Hwnd() ? platform::ReleaseCapture() : platform::TRUE;
        // Needed when the window did not hold the capture: no WM_CAPTURECHANGED came to clear it.
        capture_ = nullptr;
        return done;
    }
    // The window's shapes share one set of timer ids. The result tells only success or failure,
    // not the id.
    platform::UINT_PTR SetTimer(platform::UINT_PTR id, platform::UINT elapse_ms, Shape* shape) override {
        const platform::UINT_PTR set = platform::SetTimer(Hwnd(), id, elapse_ms);
        if (set) timers_.emplace(id, shape);  // an id already mapped keeps its first shape
        return set ? 1 : 0;
    }
    platform::BOOL KillTimer(platform::UINT_PTR id) override {
        // When the window's timer cannot be killed the mapping stays, so its ticks still find
        // their shape.
        if (!platform::KillTimer(Hwnd(), id)) return platform::FALSE;
        timers_.erase(id);
        return platform::TRUE;
    }
    // Runs the maps directly, without RouteMouse before them or DefWindowProc after them. The
    // caller learns whether a map handled the message; the message's own result is dropped.
    platform::BOOL SendMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        platform::LRESULT result = 0;
        return static_cast<T*>(this)->RunMessageMaps(Hwnd(), msg, wparam, lparam, result) ? platform::TRUE
                                                                                           : platform::FALSE;
    }
    ISkinScheme* GetScheme() override { return scheme_.get(); }
    int GetKind() override { return Kind(); }
    platform::HWND GetHwnd() override { return Hwnd(); }
    bool AddShape(Shape* shape) override {
        if (!shape) return false;
        // Set before WM_CREATE so that the shape can already call its container while it is being
        // made.
        shape->set_container(this);
        platform::LRESULT result = 0;
        shape->ProcessWindowMessage(nullptr, platform::WM_CREATE, 0, 0, result);
        // A shape answering -1 refuses to be made. It is neither stored nor deleted here, so it
        // stays with the caller; once stored, the container deletes it.
        if (result == -1) {
            shape->set_container(nullptr);
            return false;
        }
        // An id of -1 has no command to send: cut to 16 bits in the table it would become 65535.
        if (shape->id() != -1 && shape->acckey() != 0) AddAccelerator(shape);
        shapes_.push_back(shape);
        return true;
    }
    Shape* FindShape(int id) override {
        for (Shape* s : shapes_)
            if (s->id() == id) return s;
        return nullptr;
    }
    // The frame's character accelerators; true when the message became a command.
    virtual bool TranslateAccelerator(platform::MSG* msg) {
        return accel_ && platform::TranslateAccelerator(Hwnd(), accel_, msg) != 0;
    }

    // The first visible shape in list order under the client point, or null.
    Shape* HitShape(platform::POINT p) const {
        for (Shape* s : shapes_) {
            const platform::RECT& r = s->rect();
            // The right and bottom edges are outside: a shape from 10 to 20 covers 10 to 19, so
            // neighbours sharing an edge never both match.
            if (!s->IsVisible() || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
            // The region is relative to the shape's corner, so the point is shifted first. A point
            // in the rectangle but outside the region goes on to the shapes beneath.
            if (s->region() && !platform::PtInRegion(s->region(), static_cast<int>(p.x - r.left),
                                                     static_cast<int>(p.y - r.top)))
                continue;
            return s;
        }
        return nullptr;
    }
    const std::deque<Shape*>& shapes() const { return shapes_; }

protected:
    // Step 1 of the maps: mouse messages go to the capture shape or the shape
    // under the point, made relative to it.
    void RouteMouse(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) {
        const platform::POINT p{platform::GET_X_LPARAM(lparam), platform::GET_Y_LPARAM(lparam)};
        Shape* target = capture_ ? capture_ : HitShape(p);
        // Stored even when null, so the container's map does not act on the shape of an earlier
        // message.
        current_ = target;
        if (!target) return;
        platform::LRESULT result = 0;
        // A point at (130, 45) reaches a shape whose corner is (100, 40) as (30, 5). With the
        // capture the result can be negative. What the shape answers is dropped; the container's
        // map runs in any case.
        target->ProcessWindowMessage(
            Hwnd(), msg, wparam,
            platform::MAKELPARAM(static_cast<int>(p.x - target->rect().left), static_cast<int>(p.y - target->rect().top)),
            result);
    }

    // Step 2: the container's own map; true when handled.
    bool ProcessContainerMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                 platform::LPARAM lparam, platform::LRESULT& result) {
        using namespace platform;
        switch (msg) {
        case WM_CREATE: {
            GetSkinMgr(manager_.put());
            if (manager_) {
                manager_->GetScheme(scheme_.put());
                // Runs before DreamFrame's map sees WM_CREATE, so a size or region set by the
                // theme hook is what that map records as the initial one.
                if (scheme_) Layout(true);
                manager_->Advise(hwnd);
            }
            return false;
        }
        case WM_DESTROY:
            // The frame's own map hears WM_DESTROY after this, when the shapes and the scheme are
            // already gone.
            OnDestroy(hwnd);
            return false;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) {
                RECT box;
                GetClipBox(dc, &box);
                // An empty clip box would paint nothing, so the whole client area is taken
                // instead.
                if (box.right <= box.left || box.bottom <= box.top) platform::GetClientRect(hwnd, &box);
                Paint(dc, box);
                EndPaint(hwnd, &ps);
            }
            result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            if (scheme_) EraseBackground(reinterpret_cast<HDC>(wparam));
            // Reported as erased even without a scheme, which keeps DefWindowProc from filling in
            // the class brush.
            result = 1;
            return true;
        case WM_SETCURSOR:
            // WM_SETCURSOR does not pass through RouteMouse, so current_ is still the target of
            // the last mouse message.
            if (current_) {
                LRESULT r = 0;
                if (current_->ProcessWindowMessage(hwnd, msg, reinterpret_cast<WPARAM>(hwnd), lparam, r)) {
                    result = r;
                    return true;
                }
            }
            return false;
        case WM_TIMER: {
            auto it = timers_.find(wparam);
            // Ids no shape has set go on to the later maps, so a frame can run timers of its own.
            if (it == timers_.end()) return false;
            LRESULT r = 0;
            // The iterator must not be used after this call: the shape may kill its timer in it,
            // which erases the entry.
            it->second->ProcessWindowMessage(hwnd, msg, wparam, 0, r);
            result = 0;
            return true;
        }
        case WM_MOUSEMOVE:
            // A leave request serves once, so it is made again on the first move after each
            // WM_MOUSELEAVE.
            if (!tracking_) {
                TRACKMOUSEEVENT tme;
                tme.dwFlags = TME_LEAVE;
                tme.hwndTrack = hwnd;
                tracking_ = TrackMouseEvent(&tme) != FALSE;
            }
            // The new shape has already had its move from RouteMouse when the old one hears that
            // the pointer left.
            if (hot_ && hot_ != current_) Leave(hot_);
            hot_ = current_;
            return false;
        case WM_LBUTTONDOWN:
            if (current_) {
                // Brings the button-up here even when it happens outside the window. The shape may
                // have taken the capture already, while RouteMouse ran.
                if (GetCapture() != hwnd) platform::SetCapture(hwnd);
                pressed_ = current_;
            }
            return false;
        case WM_LBUTTONUP: {
            // Sends WM_CAPTURECHANGED before it returns, which clears capture_ but leaves current_
            // and pressed_ for the click test below.
            if (GetCapture() == hwnd) platform::ReleaseCapture();
            // A click needs the button to go down and up on the same shape: pressing one and
            // releasing over another gives null.
            Shape* clicked = current_ && current_ == pressed_ && current_->IsEnabled() && current_->IsClickable()
                                 ? current_
                                 : nullptr;
            // Cleared before the commands go out, since closing may destroy the shapes.
            pressed_ = nullptr;
            if (clicked && clicked->id() == 4)
                platform::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, reinterpret_cast<LPARAM>(clicked));
            else if (clicked && clicked->id() == 3)
                platform::SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, reinterpret_cast<LPARAM>(clicked));
            return false;
        }
        case WM_CAPTURECHANGED:
            if (Shape* shape = capture_) {
                LRESULT r = 0;
                shape->ProcessWindowMessage(hwnd, msg, wparam, lparam, r);
                capture_ = nullptr;
            }
            result = 0;
            return true;
        case WM_MOUSELEAVE:
            tracking_ = false;
            if (Shape* hot = hot_) {
                // Cleared first, so that a message caused by the shape's handler does not find it
                // hot and tell it again.
                hot_ = nullptr;
                Leave(hot);
            }
            return false;
        default:
            if (msg == WM_THEME_CHANGED) {
                scheme_ = ComPtr<ISkinScheme>(reinterpret_cast<ISkinScheme*>(lparam));
                // With a null scheme the shapes keep their places, and Paint leaves out the theme
                // background.
                if (scheme_) Layout(false);
                platform::InvalidateRect(hwnd, nullptr, TRUE);
                result = 0;
                return true;
            }
            return false;
        }
    }

    // Paints the background and (with_shapes) the shapes meeting area through
    // a memory bitmap of the client size, then copies area to dc.
    void Paint(platform::HDC dc, const platform::RECT& area, bool with_shapes = true) {
        using namespace platform;
        RECT client;
        platform::GetClientRect(Hwnd(), &client);
        if (client.right <= 0 || client.bottom <= 0) return;
        HDC mem = CreateCompatibleDC(dc);
        // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and a bitmap
        // compatible with it would be monochrome too.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ saved = SelectObject(mem, bitmap);
        if (scheme_) scheme_->DrawPartGrid(mem, Kind(), 0, 0, 0, 0, client.right, client.bottom, SRCCOPY);
        if constexpr (requires(T& t) { t.PaintOverBackground(mem); }) static_cast<T*>(this)->PaintOverBackground(mem);
        if (with_shapes) PaintShapes(mem, area);
        BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top,
               SRCCOPY);
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(mem, saved);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }

    // Each shape draws as if its corner were (0, 0), clipped to its region or else its rectangle.
    // The origin and clip are put back after each one, so shapes do not affect each other.
    void PaintShapes(platform::HDC dc, const platform::RECT& area) {
        using namespace platform;
        POINT origin;
        GetViewportOrgEx(dc, &origin);
        HRGN saved_clip = CreateRectRgn(0, 0, 0, 0);
        const bool had_clip = GetClipRgn(dc, saved_clip) == 1;
        for (auto it = shapes_.rbegin(); it != shapes_.rend(); ++it) {
            Shape* s = *it;
            const RECT& r = s->rect();
            if (!s->IsVisible() || r.right <= area.left || r.left >= area.right || r.bottom <= area.top ||
                r.top >= area.bottom)
                continue;
            HRGN clip = CreateRectRgn(0, 0, 0, 0);
            if (s->region())
                CombineRgn(clip, s->region(), nullptr, RGN_COPY);
            else
                SetRectRgn(clip, 0, 0, r.right - r.left, r.bottom - r.top);
            // Clip regions are in device units and ignore the viewport origin, so it is added by
            // hand. With origin (0, 0), a shape at (100, 40) has its clip moved by (100, 40),
            // matching the viewport set below.
            OffsetRgn(clip, r.left + origin.x, r.top + origin.y);
            if (had_clip) CombineRgn(clip, clip, saved_clip, RGN_AND);
            SelectClipRgn(dc, clip);
            // Selecting copied the region, so the handle can go at once.
            DeleteObject(clip);
            SetViewportOrgEx(dc, origin.x + r.left, origin.y + r.top, nullptr);
            LRESULT result = 0;
            s->ProcessWindowMessage(Hwnd(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, result);
            SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
            // A null region removes the clip, the state of a DC that came without one.
            SelectClipRgn(dc, had_clip ? saved_clip : nullptr);
        }
        DeleteObject(saved_clip);
    }

    // Lays the theme's controls out (create: makes them) and gives every shape
    // with a tip its tool, replacing the tools of earlier layouts.
    void Layout(bool create) {
        if (!scheme_) return;
        // The hook comes before the controls are placed because it may resize the frame.
        if constexpr (requires(T& t) { t.OnTheme(scheme_.get()); }) static_cast<T*>(this)->OnTheme(scheme_.get());
        ApplyLayout(this, Kind(), scheme_.get(), create);
        UpdateTools();
    }

    // Replaces the whole list. Each tool carries its shape's id, by which DreamFrame moves it
    // after a resize.
    void UpdateTools() {
        std::vector<platform::WindowTool> tools;
        for (Shape* s : shapes_)
            if (!s->tip().empty()) tools.push_back({static_cast<platform::UINT_PTR>(s->id()), s->rect(), s->tip()});
        platform::SetWindowTools(Hwnd(), std::move(tools));
    }

private:
    platform::HWND Hwnd() const { return static_cast<const T*>(this)->hwnd(); }
    int Kind() const {
        if constexpr (requires(const T& t) { t.ThemeWindow(); })
            return static_cast<const T*>(this)->ThemeWindow();
        else
            return T::kThemeWindow;
    }

    void Leave(Shape* shape) {
        platform::LRESULT r = 0;
        shape->ProcessWindowMessage(Hwnd(), platform::WM_MOUSELEAVE, 0, 0, r);
    }

    // Draws the background alone; the shapes come with WM_PAINT.
    void EraseBackground(platform::HDC dc) {
        platform::RECT client;
        platform::GetClientRect(Hwnd(), &client);
        Paint(dc, client, false);
    }

    // An accelerator table cannot grow, so its entries are copied out, the table is destroyed and
    // a new one is made with one more.
    void AddAccelerator(Shape* shape) {
        std::vector<platform::ACCEL> entries;
        if (accel_) {
            entries.resize(static_cast<size_t>(platform::CopyAcceleratorTable(accel_, nullptr, 0)));
            platform::CopyAcceleratorTable(accel_, entries.data(), static_cast<int>(entries.size()));
            platform::DestroyAcceleratorTable(accel_);
        }
        // A function key is a virtual key (WM_KEYDOWN); anything else a
        // character, also a negative one (a byte above 127, sign-extended).
        const int key = shape->acckey();
        // The sign is tested first because sign extension sets the high bits of a negative key,
        // which could pass for the flag. The byte 0xE9 arrives as -23 and is stored as 0xFFE9.
        const bool virtual_key = key > 0 && (key & Skin::kAccVirtualKey) != 0;
        entries.push_back({virtual_key ? platform::FVIRTKEY : uint8_t{0},
                           static_cast<uint16_t>(virtual_key ? key & ~Skin::kAccVirtualKey : key),
                           static_cast<uint16_t>(shape->id())});
        accel_ = platform::CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
    }

    void OnDestroy(platform::HWND hwnd) {
        if (accel_) platform::DestroyAcceleratorTable(accel_);
        accel_ = nullptr;
        // Comes before the timers are cleared, so a shape can still kill its own while it handles
        // WM_DESTROY.
        DestroyShapes();
        // Calls the platform directly: the member KillTimer would erase entries from the map being
        // walked.
        for (auto& [id, shape] : timers_) platform::KillTimer(hwnd, id);
        timers_.clear();
        if (manager_) manager_->Unadvise(hwnd);
        manager_ = nullptr;
        scheme_ = nullptr;
        platform::SetWindowTools(hwnd, {});
    }

    void DestroyShapes() {
        std::deque<Shape*> shapes;
        // With the list emptied and the pointers cleared first, a shape calling back during its
        // WM_DESTROY finds no shape already deleted.
        shapes.swap(shapes_);
        hot_ = pressed_ = current_ = capture_ = nullptr;
        for (Shape* s : shapes) {
            platform::LRESULT r = 0;
            s->ProcessWindowMessage(nullptr, platform::WM_DESTROY, 0, 0, r);
            delete s;
        }
    }

    // Owned, in the order they were added.
    std::deque<Shape*> shapes_;
    platform::HACCEL accel_ = nullptr;
    platform::ComPtr<ISkinMgr> manager_;
    platform::ComPtr<ISkinScheme> scheme_;
    // The shape that asked for the capture. It stays null when the window took the capture itself
    // on a button press.
    Shape* capture_ = nullptr;
    Shape* hot_ = nullptr;
    Shape* pressed_ = nullptr;
    Shape* current_ = nullptr;
    std::map<platform::UINT_PTR, Shape*> timers_;
    bool tracking_ = false;
};

}  // namespace Skin
