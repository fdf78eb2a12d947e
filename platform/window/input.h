// Mouse capture, mouse-leave tracking and the cursor: the window state that
// input handling needs beyond the messages themselves.
#pragma once

#include "platform/window/messages.h"

namespace platform {

// Every mouse message goes to the capture window until it is released. A
// window losing the capture receives WM_CAPTURECHANGED (lParam the window
// taking it, null on release); so does one that is hidden or deactivated
// while it has it. Returns the window that had it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
// TME_LEAVE arms one WM_MOUSELEAVE for when the pointer leaves the window;
// with TME_CANCEL it disarms it.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

struct HCURSOR__;
using HCURSOR = HCURSOR__*;
inline const wchar_t* MakeCursorId(uintptr_t id) { return reinterpret_cast<const wchar_t*>(id); }
inline const wchar_t* const IDC_ARROW = MakeCursorId(32512);
inline const wchar_t* const IDC_IBEAM = MakeCursorId(32513);
inline const wchar_t* const IDC_WAIT = MakeCursorId(32514);
inline const wchar_t* const IDC_CROSS = MakeCursorId(32515);
inline const wchar_t* const IDC_SIZENWSE = MakeCursorId(32642);
inline const wchar_t* const IDC_SIZENESW = MakeCursorId(32643);
inline const wchar_t* const IDC_SIZEWE = MakeCursorId(32644);
inline const wchar_t* const IDC_SIZENS = MakeCursorId(32645);
inline const wchar_t* const IDC_SIZEALL = MakeCursorId(32646);
inline const wchar_t* const IDC_HAND = MakeCursorId(32649);

// Virtual keys of WM_KEYDOWN and GetKeyState.
constexpr int VK_BACK = 0x08;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;  // F2 to F24 follow it
// The high bit (the value is negative) while the key is down, as the
// keyboard input seen last says; only Shift, Ctrl and Alt are kept.
short GetKeyState(int virtual_key);

// The system cursors only (instance null); null for any other name.
HCURSOR LoadCursor(void* instance, const wchar_t* name);
// Shows the cursor over the window under the pointer; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The pointer's position in screen coordinates, as the last input saw it.
BOOL GetCursorPos(POINT* point);
// For input that did not pass through our windows (a click on the tray
// icon, a key that opens a menu "at the cursor"): takes the pointer's
// position from the windowing system, so that GetCursorPos answers it.
// False, and nothing changed, where the system cannot tell.
BOOL RefreshCursorPos();

}  // namespace platform
