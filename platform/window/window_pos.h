// Showing, moving, sizing, stacking and enabling windows, and finding a
// child by its control id. Every move or size runs WM_WINDOWPOSCHANGING
// first, whose handler may change the position and size that are applied.
#pragma once

#include "platform/window/messages.h"

namespace platform {

// Returns whether the window was visible before. Sends WM_SHOWWINDOW when
// the visibility changes; minimising and restoring send WM_SIZE with
// SIZE_MINIMIZED or SIZE_RESTORED. Hiding the window that has the capture
// releases it.
BOOL ShowWindow(HWND hwnd, int show_command);
// Visible itself and all its ancestors.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);

// x, y relative to the parent's client area (the screen for top-level
// windows). A new size of a top-level window is first kept within the
// limits its WM_GETMINMAXINFO gives; then WM_WINDOWPOSCHANGING, the change,
// WM_WINDOWPOSCHANGED, and WM_MOVE and WM_SIZE for what changed.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

// Returns nonzero when the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// The first child of parent whose control id (the menu argument of
// CreateWindowEx for a WS_CHILD window) is id.
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

}  // namespace platform
