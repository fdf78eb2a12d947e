// A C++ base for windows of the layer: derive, override WindowProc and call
// Create. The object must outlive its window; destroy the window in the
// derived destructor (the base destructor only destroys it quietly).
#pragma once

#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {

class WindowImpl {
public:
    WindowImpl() = default;
    virtual ~WindowImpl();
    WindowImpl(const WindowImpl&) = delete;
    WindowImpl& operator=(const WindowImpl&) = delete;

    // Registers class_name for WindowImpl windows on first use. Fails when the
    // name belongs to a class registered by other means. parent HWND_MESSAGE
    // makes a message-only window; rect (relative to the parent) places it;
    // a WS_CHILD window gets control_id.
    HWND Create(const wchar_t* class_name, HWND parent, const wchar_t* window_name = L"", DWORD style = 0,
                DWORD ex_style = 0, const RECT* rect = nullptr, UINT_PTR control_id = 0);
    BOOL DestroyWindow();

    HWND hwnd() const { return hwnd_; }
    LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) const;
    BOOL PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) const;

protected:
    // Every message of the window; the default is DefWindowProc.
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    // After WM_NCDESTROY, when the handle is already forgotten.
    virtual void OnFinalMessage(HWND) {}

private:
    // The object's address lives in the window's GWLP_USERDATA.
    static LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
};

}  // namespace platform
