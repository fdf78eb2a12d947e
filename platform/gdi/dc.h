// Device contexts and the objects they hold: memory DCs with their drawing
// state, compatible 32-bit and monochrome bitmaps, DIB sections, brushes and
// pens, stock objects, and direct pixel access.
#pragma once

#include <cstddef>

#include "platform/gdi/gdi_types.h"

namespace platform {

// hwnd null: the screen DC, which draws nothing. Otherwise a DC on the
// window's back buffer (see window_paint.h); releasing it shows what was drawn.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// A memory DC; it starts with a 1x1 monochrome bitmap selected, black text on
// a white opaque background, BLACKONWHITE stretching, origin (0,0), no clip,
// DEFAULT_GUI_FONT, a white brush and a black pen.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// A 32-bit colour bitmap, all black (bytes B, G, R, X = 0). hdc may be null.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// planes 1 and bits 1 (monochrome, all 0) or 32 (colour). bits, when given,
// holds the initial rows: word-aligned 1-bpp rows, most significant bit
// first, or 32-bit rows of B, G, R, X.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A 32-bit BI_RGB DIB section whose pixels the caller reaches through *bits.
// Only top-down sections (negative biHeight) are made; others give null.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);

HBRUSH CreateSolidBrush(COLORREF color);
// A brush that tiles a copy of the bitmap (the bitmap may go afterwards),
// aligned to the device's (0,0). A monochrome pattern draws its 0 pixels in
// the text colour and its 1 pixels in the background colour of the DC it is
// drawn on.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HPEN CreatePen(int style, int width, COLORREF color);
HGDIOBJ GetStockObject(int which);

// Selecting a bitmap, font, brush or pen returns the one it replaces; a
// region becomes the clip (a copy) and SIMPLEREGION/COMPLEXREGION/NULLREGION
// is returned as a pointer-sized number. Null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
// The object goes once no DC holds it any more; stock objects stay.
BOOL DeleteObject(HGDIOBJ obj);
// BITMAP for a bitmap, LOGFONTW for a font; returns the bytes written, or 0
// when out is too small or the handle is neither. A null out asks the size.
int GetObjectW(HGDIOBJ obj, int size, void* out);

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* out);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);

// Pixels at logical coordinates; CLR_INVALID outside the bitmap.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Live objects and DCs, stock objects excluded (lets tests find leaks).
size_t GdiLiveObjectCount();

}  // namespace platform
