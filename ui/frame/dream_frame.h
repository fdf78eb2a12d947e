// DreamFrame<T>: what every skinned top-level frame derives from. It is a
// window of the layer with ContainerImpl<T> and ContainerResize<T>, and runs
// the message maps in this order: the mouse routing to the shapes, the
// container's map, the frame template's own (window shape, hit test), the
// snapping map and the frame's map. The frame is dragged by any point no
// visible shape covers (and by a drag-area image); accelerator characters of
// its shapes work through the UI loop's message filter while it lives.
//
// A frame that remembers its place provides
//   static constexpr const wchar_t* kPlaceKey;   its "ui.place-..." key
//   static constexpr PlaceKind kPlaceKind;       position only, or with size
// and restores it with RestorePlace as it is created, saves it with SavePlace
// as it is destroyed.
//
// Besides what ContainerImpl<T> asks, T may provide
//   BOOL ProcessSnapMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&);   snapping
//   BOOL ProcessFrameMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&);  its own map
// each returning TRUE when it handled the message, and
//   LRESULT BorderHitTest(POINT client) const;  a sizing code (HTLEFT ...) or 0
//   void OnFrameSized(int cx, int cy);         after each size, its own layout
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/window/message_loop.h"
#include "platform/window/tooltips.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/region_routines.h"
#include "ui/frame/container_impl.h"
#include "ui/frame/container_resize.h"
#include "ui/frame/frame_place.h"
#include "ui/frame/frame_screen.h"
#include "ui/snap/placement.h"

namespace Skin {

template <class T>
class DreamFrame : public platform::WindowImpl,
                   public ContainerImpl<T>,
                   public ContainerResize<T>,
                   public platform::MessageFilter {
public:
    DreamFrame() = default;
    ~DreamFrame() override {
        if (initial_region_) platform::DeleteObject(initial_region_);
    }

    // Makes the frame's window (a frameless top-level popup by default) at
    // rect; its WM_CREATE takes the shapes from the current theme. The frame
    // is not shown.
    platform::HWND CreateFrame(const wchar_t* class_name, const wchar_t* title, const platform::RECT& rect,
                               platform::DWORD style = platform::WS_POPUP | platform::WS_CLIPCHILDREN,
                               platform::DWORD ex_style = 0) {
        EnsureFrameScreen();
        return Create(class_name, nullptr, title, style, ex_style, &rect);
    }

    using platform::WindowImpl::hwnd;
    using platform::WindowImpl::PostMessage;
    using platform::WindowImpl::SendMessage;

    // The whole chain after the mouse routing: what ContainerBase::SendMessage
    // runs for the shapes. True when a map handled the message.
    bool RunMessageMaps(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                        platform::LRESULT& result) {
        if (this->ProcessContainerMessage(hwnd, msg, wparam, lparam, result)) return true;
        if (ProcessDreamMessage(hwnd, msg, wparam, lparam, result)) return true;
        T* self = static_cast<T*>(this);
        if constexpr (requires { self->ProcessSnapMessage(hwnd, msg, wparam, lparam, result); })
            if (self->ProcessSnapMessage(hwnd, msg, wparam, lparam, result)) return true;
        if constexpr (requires { self->ProcessFrameMessage(hwnd, msg, wparam, lparam, result); })
            if (self->ProcessFrameMessage(hwnd, msg, wparam, lparam, result)) return true;
        return false;
    }

    // The UI loop's filter: the frame's accelerators on its own messages.
    bool PreTranslateMessage(platform::MSG* msg) override {
        return msg && msg->hwnd == hwnd() && this->TranslateAccelerator(msg);
    }

    // Sizes the frame to its background area (kind, 0, 0) and shapes it by
    // that area's transparent pixels; for theme hooks. The size comes first:
    // resizing stretches the region the frame was made with.
    void FitToBackground(ISkinScheme* scheme) {
        using namespace platform;
        const int kind = this->GetKind();
        RECT area;
        if (!scheme || !scheme->GetPartRect(kind, 0, 0, &area)) return;
        SetWindowPos(hwnd(), nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        HRGN region = nullptr;
        if (scheme->CreatePartRegion(kind, 0, 0, 0, &region)) SetWindowRgn(hwnd(), region, TRUE);
    }

    // Moves the frame to its remembered place, else to its theme window's
    // first control; `extra_flags` join the move's. False when it stayed.
    bool RestorePlace(orvo::IConfig* config, platform::UINT extra_flags = 0) {
        return RestoreFramePlace(hwnd(), config, T::kPlaceKey, T::kPlaceKind, this->GetScheme(), this->GetKind(),
                                 extra_flags);
    }
    void SavePlace(orvo::IConfig* config) { orvo::ui::SaveWindowPlacement(hwnd(), config, T::kPlaceKey); }

    // HTCLIENT over a visible shape (HTCAPTION over a drag area), HTCAPTION
    // elsewhere: the frame is dragged by its background.
    platform::LRESULT HitTest(platform::POINT client) const {
        Shape* shape = this->HitShape(client);
        return shape && !shape->IsDragArea() ? platform::HTCLIENT : platform::HTCAPTION;
    }

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        const platform::HWND self = hwnd();
        if (msg >= platform::WM_MOUSEFIRST && msg <= platform::WM_MOUSELAST) this->RouteMouse(msg, wparam, lparam);
        platform::LRESULT result = 0;
        if (RunMessageMaps(self, msg, wparam, lparam, result)) return result;
        return platform::DefWindowProc(self, msg, wparam, lparam);
    }

private:
    bool ProcessDreamMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                             platform::LRESULT& result) {
        using namespace platform;
        switch (msg) {
        case WM_CREATE: {
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            if (GetWindowRgn(hwnd, region) != ERROR) {
                initial_region_ = region;
            } else {
                DeleteObject(region);
            }
            RECT client;
            platform::GetClientRect(hwnd, &client);
            this->SetInitialClientSize(client.right, client.bottom);
            if (MessageLoop* loop = MessageLoop::Current()) {
                loop->AddMessageFilter(this);
                loop_ = loop;
            }
            return false;
        }
        case WM_DESTROY:
            if (initial_region_) DeleteObject(initial_region_);
            initial_region_ = nullptr;
            if (loop_ && loop_ == MessageLoop::Current()) loop_->RemoveMessageFilter(this);
            loop_ = nullptr;
            return false;
        case WM_SIZE: {
            const int cx = LOWORD(static_cast<uintptr_t>(lparam)), cy = HIWORD(static_cast<uintptr_t>(lparam));
            if (wparam != SIZE_MINIMIZED) {
                this->LayoutControls(hwnd, cx, cy);
                if constexpr (requires(T& t) { t.OnFrameSized(cx, cy); }) static_cast<T*>(this)->OnFrameSized(cx, cy);
                for (Shape* s : this->shapes())
                    if (!s->tip().empty()) SetWindowToolRect(hwnd, static_cast<UINT_PTR>(s->id()), s->rect());
            }
            if (wparam != SIZE_MAXIMIZED && wparam != SIZE_MINIMIZED && initial_region_) {
                RECT rc;
                GetWindowRect(hwnd, &rc);
                SetWindowRgn(hwnd, StretchRegion(initial_region_, rc.right - rc.left, rc.bottom - rc.top), TRUE);
            }
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            result = 0;
            return true;
        }
        case WM_NCHITTEST: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            platform::ScreenToClient(hwnd, &p);
            // A frame that sizes by its borders answers them first.
            if constexpr (requires(const T& t) { t.BorderHitTest(p); }) {
                if (const LRESULT border = static_cast<const T*>(this)->BorderHitTest(p)) {
                    result = border;
                    return true;
                }
            }
            result = HitTest(p);
            return true;
        }
        default:
            return false;
        }
    }

    platform::HRGN initial_region_ = nullptr;
    platform::MessageLoop* loop_ = nullptr;
};

}  // namespace Skin
