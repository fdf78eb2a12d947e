// Where windows are: a window's client rectangle and the mapping of points
// between windows' client areas and the screen, over the parent chain.
#pragma once

#include "platform/win_types.h"

namespace platform {

// (0, 0, width, height); FALSE with ERROR_INVALID_WINDOW_HANDLE for a dead handle.
BOOL GetClientRect(HWND hwnd, RECT* rect);
// The window's rectangle in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);

// Moves count points from the client area of from to that of to (null means
// the screen). Returns the horizontal shift in the low word and the vertical
// one in the high word; 0 with the last error set on failure.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

}  // namespace platform
