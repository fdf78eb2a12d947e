// Inside the platform layer: what the window layer tells the part that shows
// windows on screen (the widget library), and the defaults that part adds to
// DefWindowProc. Without a backend windows are records only: they keep their
// rectangles, visibility, capture and messages, and nothing is shown.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace platform::detail {

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    // On the owner's thread, before WM_NCCREATE; rect as CreateWindowEx got it.
    virtual void Created(HWND hwnd, HWND parent, DWORD style, DWORD ex_style, const RECT& rect) = 0;
    // After WM_NCDESTROY; the handle is already dead.
    virtual void Destroyed(HWND hwnd) = 0;
    virtual void Shown(HWND hwnd, int show_command) = 0;
    // The window's text changed (the caption of a top-level window).
    virtual void TextChanged(HWND hwnd, const std::wstring& text) = 0;
    // The window's new rectangle, relative to its parent's client area (the
    // screen for top-level windows).
    virtual void Moved(HWND hwnd, const RECT& rect) = 0;
    virtual void Raised(HWND hwnd, HWND insert_after) = 0;
    virtual void Enabled(HWND hwnd, bool enabled) = 0;
    // The window that now has the capture, or null when it was released.
    virtual void CaptureChanged(HWND capture) = 0;
    // The cursor id (IDC_ value) to show from now on over the current window.
    virtual void CursorChanged(uintptr_t cursor_id) = 0;
    // Default handling of messages only a shown window has (hit-test moves,
    // system commands); true when it handled the message.
    virtual bool DefProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
    // Where the windowing system has the pointer now, in screen coordinates;
    // false where it cannot tell.
    virtual bool PointerPosition(POINT*) { return false; }
};

// Installed once by the widget library; null until then.
void SetWindowBackend(WindowBackend* backend);
WindowBackend* Backend();

// The last pointer position the backend saw, for GetCursorPos.
void SetCursorPosition(POINT screen_point);
// The modifier keys as the last keyboard or mouse input had them.
void SetKeyModifiers(bool shift, bool control, bool alt);
// Posted key messages carry the modifiers of their moment in lParam (Alt in
// the context bit, Shift and Ctrl in two bits Windows leaves unused), and
// GetKeyState follows them as the messages are taken from the queue.
LPARAM KeyMessageLParam(bool shift, bool control, bool alt);
void NoteKeyMessage(const MSG& msg);
// Disarms the window's mouse-leave tracking; true when it was armed, so that
// each arming gives one WM_MOUSELEAVE.
bool TakeLeaveTracking(HWND hwnd);

}  // namespace platform::detail
