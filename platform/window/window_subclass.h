// Subclassing a window that exists already (a control made by a class of its
// own): the object takes over the window procedure, sees every message first
// and hands what it does not handle to the procedure it replaced.
#pragma once

#include "platform/window/messages.h"

namespace platform {

class WindowSubclass {
public:
    WindowSubclass() = default;
    virtual ~WindowSubclass();
    WindowSubclass(const WindowSubclass&) = delete;
    WindowSubclass& operator=(const WindowSubclass&) = delete;

    // On the window's own thread. FALSE when the window is dead, this object
    // subclasses a window already, or another object subclasses this one.
    BOOL SubclassWindow(HWND hwnd);
    // Gives the window its old procedure back; the window lives on.
    HWND UnsubclassWindow();
    HWND subclassed() const { return hwnd_; }

protected:
    // Every message of the window; the default hands it on.
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) { return DefaultProc(msg, wparam, lparam); }
    // The replaced procedure's answer.
    LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam);
    // After WM_NCDESTROY, when the subclass has been removed.
    virtual void OnFinalMessage(HWND) {}

private:
    static LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
    WNDPROC old_proc_ = nullptr;
};

}  // namespace platform
