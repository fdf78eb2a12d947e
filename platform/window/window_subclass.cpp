#include "platform/window/window_subclass.h"

#include <map>
#include <mutex>

#include "platform/window/window.h"

namespace platform {
namespace {

// The window's own user data belongs to its class, so the objects are found
// by handle. Windows live on one thread each; the lock only guards the map.
std::mutex g_mutex;
std::map<HWND, WindowSubclass*>& Subclasses() {
    static auto* map = new std::map<HWND, WindowSubclass*>;
    return *map;
}

WindowSubclass* Find(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    auto it = Subclasses().find(hwnd);
    return it == Subclasses().end() ? nullptr : it->second;
}

}  // namespace

WindowSubclass::~WindowSubclass() { UnsubclassWindow(); }

BOOL WindowSubclass::SubclassWindow(HWND hwnd) {
    if (hwnd_ || !IsWindow(hwnd)) return FALSE;
    {
        std::lock_guard lock(g_mutex);
        if (Subclasses().count(hwnd)) return FALSE;
        Subclasses()[hwnd] = this;
    }
    hwnd_ = hwnd;
    old_proc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticProc)));
    return TRUE;
}

HWND WindowSubclass::UnsubclassWindow() {
    HWND hwnd = hwnd_;
    if (!hwnd) return nullptr;
    if (IsWindow(hwnd) && GetWindowLongPtr(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&StaticProc))
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_proc_));
    {
        std::lock_guard lock(g_mutex);
        Subclasses().erase(hwnd);
    }
    hwnd_ = nullptr;
    old_proc_ = nullptr;
    return hwnd;
}

LRESULT WindowSubclass::DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!old_proc_) return DefWindowProc(hwnd_, msg, wparam, lparam);
    return CallWindowProc(old_proc_, hwnd_, msg, wparam, lparam);
}

LRESULT WindowSubclass::StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    WindowSubclass* self = Find(hwnd);
    if (!self) return DefWindowProc(hwnd, msg, wparam, lparam);
    if (msg != WM_NCDESTROY) return self->WindowProc(msg, wparam, lparam);
    const LRESULT result = self->WindowProc(msg, wparam, lparam);
    // The handler may have unsubclassed already; the class still wants the message.
    if (self->hwnd_ == hwnd) self->UnsubclassWindow();
    self->OnFinalMessage(hwnd);
    return result;
}

}  // namespace platform
