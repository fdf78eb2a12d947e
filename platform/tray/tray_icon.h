// The notification-area icon: Shell_NotifyIcon over QSystemTrayIcon (a
// StatusNotifierItem where the desktop runs a watcher, else an XEmbed icon;
// none on the offscreen platform). Clicks reach the owner window as its
// callback message, wParam the icon id and lParam the mouse message, the way
// a Windows shell reports them.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace platform {

struct HICON__;
using HICON = HICON__*;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATA {
    DWORD cbSize = sizeof(NOTIFYICONDATA);
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = nullptr;
    wchar_t szTip[128] = {};
};

// NIM_ADD makes the icon of (hWnd, uID) on the calling (Qt) thread; adding an
// icon that exists again updates it, so there is still one. FALSE without a
// QApplication on this thread or without a live window. NIM_DELETE removes
// it (FALSE when there is none). An icon goes with its window too.
BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATA* data);

// The program's icon resource `id` ("icons/ID.png" in the resource folder),
// kept for the whole run; null when it cannot be read.
HICON LoadProgramIcon(int id);

// Whether a tray host shows icons now: an icon made here can be seen and
// clicked. False on the offscreen platform.
bool TrayHostAvailable();

// Whether the window has an icon that a tray host shows now, so that the
// user can come back through it.
bool TrayIconShown(HWND hwnd);

// The desktop's double-click time in milliseconds (Qt's, 400 by default).
UINT GetDoubleClickTime();

// How the desktop reported a click on an icon.
enum class TrayActivation { kTrigger, kDoubleClick, kContext };

// Feeds a click into the icon's mapping, as the desktop would: a Trigger
// gives WM_LBUTTONUP, but within the double-click time of the previous
// Trigger (window clock) WM_LBUTTONDBLCLK and then WM_LBUTTONUP; a
// DoubleClick (an XEmbed host's second press, which is never released for
// us) the same pair; Context WM_RBUTTONUP. The messages are posted to the
// owner. False when (hwnd, id) has no icon.
bool ActivateTrayIcon(HWND hwnd, UINT id, TrayActivation how);

// The tool tip (without the terminating zero) of (hwnd, id), or empty.
std::wstring TrayIconTip(HWND hwnd, UINT id);

}  // namespace platform
