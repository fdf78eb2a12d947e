// Blits, fills and lines: BitBlt and StretchBlt with SRCCOPY, SRCAND and
// SRCPAINT (including the colour/monochrome conversions), AlphaBlend,
// PatBlt and rectangle fills with solid and pattern brushes, and lines from
// the current position. Coordinates are logical (moved by the viewport origin); drawing is
// cut by the surface and the clip; nothing is read outside a source bitmap.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform {

// Colour to monochrome: 1 where the source pixel equals the source DC's
// background colour, else 0. Monochrome to colour: 1 becomes the destination
// DC's background colour, 0 its text colour. Destination pixels whose source
// pixel lies outside the source bitmap are left as they are.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);

// Nearest neighbour in every stretch mode: destination column i (0 <= i < w)
// takes source column sx + i * sw / w (rounded down), rows likewise, so rows
// and columns are duplicated or dropped and never mixed. Zero or negative
// extents draw nothing and give FALSE.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);

// AC_SRC_OVER with the source premultiplied: every channel s of the source
// (alpha from the 4th byte with AC_SRC_ALPHA, else 255) becomes
// s' = s * SourceConstantAlpha / 255, then d = s' + d * (255 - s'alpha) / 255.
// Stretched like StretchBlt when the sizes differ.
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);

// The source copied over the destination except where it shows the key
// colour (compared in red, green and blue), which leaves the destination as
// it was; every pixel drawn or kept becomes opaque. Stretched like StretchBlt
// when the sizes differ. FALSE for monochrome bitmaps and empty extents.
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key);

// The current position, where LineTo starts (logical coordinates; a new DC
// starts at (0,0)). old, when given, receives the previous one.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
// A line in the selected pen from the current position up to (x, y), the end
// point itself not drawn, so lines joined end to start draw each pixel once;
// (x, y) becomes the current position. Wider pens draw a square of the pen's
// width around every pixel of the thin line.
BOOL LineTo(HDC hdc, int x, int y);

// PATCOPY paints the selected brush into the rectangle, PATINVERT XORs it
// into what is there (twice gives the old pixels back). Negative extents
// reach left or up from (x, y).
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border inside the rectangle.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Outline with the selected pen, inside filled with the selected brush.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

}  // namespace platform
