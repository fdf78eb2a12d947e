// Painting windows: every window draws into a back buffer of its client
// area's size. GetDC(hwnd) and BeginPaint give DCs on it; what is drawn shows
// when the DC is released (at once; only its clip, when it has one) or when
// WM_PAINT returns. Invalid areas collect until the window is painted; the
// window region cuts the window's shape.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"

namespace platform {

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;  // the background still needs erasing
    RECT rcPaint;         // the bounding box of what is to be painted
};

// Sends WM_ERASEBKGND first when an invalidation asked for erasing; the DC is
// clipped to the invalid area, which counts as valid from now on.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// rect null: the whole client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
// The bounding box of the invalid area; FALSE when nothing is invalid.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when something is invalid.
BOOL UpdateWindow(HWND hwnd);

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);

// The window takes the region (relative to its top-left corner; null removes
// it) and owns it from now on. Nonzero on success.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
// Copies the window's region into rgn; ERROR when it has none.
int GetWindowRgn(HWND hwnd, HRGN rgn);

}  // namespace platform
