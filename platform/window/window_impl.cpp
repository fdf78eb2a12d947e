/*
 * Ties a C++ object to a window handle: Create passes the object as the creation parameter,
 * StaticProc stores it in the window on WM_NCCREATE, and later messages find it there and go to
 * the virtual WindowProc. hwnd_ is set before WM_CREATE arrives and cleared only after
 * WM_NCDESTROY was handled, so handlers can rely on it. The destructor cuts the tie early when the
 * window still lives.
 */
#include "platform/window/window_impl.h"

namespace platform {

WindowImpl::~WindowImpl() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // The derived part is gone: detach first so the destruction messages
        // reach only DefWindowProc.
        HWND hwnd = hwnd_;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        ::platform::DestroyWindow(hwnd);
    }
}

HWND WindowImpl::Create(const wchar_t* class_name, HWND parent, const wchar_t* window_name, DWORD style,
                        DWORD ex_style, const RECT* rect, UINT_PTR control_id) {
    if (hwnd_) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WNDCLASS existing;
    if (GetClassInfo(class_name, &existing)) {
        // With another procedure StaticProc would not run, so hwnd_ would stay null and WindowProc
        // would see no messages.
        if (existing.lpfnWndProc != &WindowImpl::StaticProc) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return nullptr;
        }
    } else {
        WNDCLASS wc;
        wc.lpfnWndProc = &WindowImpl::StaticProc;
        wc.lpszClassName = class_name;
        // Another thread may have registered it meanwhile; that is fine too.
        if (!RegisterClass(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    }
    // The rect holds edges while CreateWindowEx takes a size: left 10 and right 110 give a width
    // of 100.
    const RECT place = rect ? *rect : RECT{};
    return CreateWindowEx(ex_style, class_name, window_name, style, place.left, place.top, place.right - place.left,
                          place.bottom - place.top, parent, reinterpret_cast<void*>(control_id), nullptr, this);
}

BOOL WindowImpl::DestroyWindow() { return hwnd_ ? ::platform::DestroyWindow(hwnd_) : FALSE; }

LRESULT WindowImpl::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) const {
    return ::platform::SendMessage(hwnd_, msg, wparam, lparam);
}

BOOL WindowImpl::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) const {
    return ::platform::PostMessage(hwnd_, msg, wparam, lparam);
}

LRESULT WindowImpl::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd_, msg, wparam, lparam);
}

LRESULT WindowImpl::StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowImpl* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<WindowImpl*>(reinterpret_cast<CREATESTRUCT*>(lparam)->lpCreateParams);
        if (!self) return FALSE;
        self->hwnd_ = hwnd;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<WindowImpl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    }
    // No object is tied before WM_NCCREATE or once the destructor has detached it.
    if (!self) return DefWindowProc(hwnd, msg, wparam, lparam);
    LRESULT result = self->WindowProc(msg, wparam, lparam);
    // The tie is undone before OnFinalMessage, and the object is not touched after that call, so
    // an override may delete it.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->OnFinalMessage(hwnd);
    }
    return result;
}

}  // namespace platform
