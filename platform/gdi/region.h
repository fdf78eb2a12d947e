// Regions (sets of pixels stored as rectangles in Y-X bands, each rectangle
// half-open) and the clip region of a DC.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform {

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst = a op b (b unused for RGN_COPY); returns the kind of the result.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN rgn, RECT* box);
// Without a buffer, or with one too small, returns the size needed;
// otherwise fills it (bands top to bottom, rectangles left to right).
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);
// A region from a header and its rectangles (xform must be null).
HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data);

// The clip is a copy in device coordinates (not moved by the viewport
// origin); null removes it.
int SelectClipRgn(HDC hdc, HRGN rgn);
// 1 and a copy of the clip in rgn, 0 when the DC has none, -1 on error.
int GetClipRgn(HDC hdc, HRGN rgn);
// Logical coordinates.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// The clip's bounding box in logical coordinates, or the surface without one.
int GetClipBox(HDC hdc, RECT* box);

}  // namespace platform
