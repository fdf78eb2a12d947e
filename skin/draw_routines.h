// Drawing theme areas: the colour-keyed blit and the two nine-grid draws that
// paint one area of the theme bitmap into any rectangle.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "skin/cache_dc.h"
#include "skin/theme_data.h"

namespace Skin {

// Copies (stretching when the sizes differ, nearest neighbour) the source
// rectangle to the destination, leaving the destination as it was under
// source pixels of the key colour, and under any part of the source
// rectangle that lies outside the source bitmap. False when a DC is null or
// a size is zero or negative.
bool TransparentBlit(platform::HDC hdc, int x, int y, int w, int h, platform::HDC src, int sx, int sy, int sw,
                     int sh, platform::COLORREF key);

// Nine-grid draws of an area at (x, y, w, h); w = 0 and h = 0 take the area's
// own size. The margins decide which pieces exist: none gives one stretched
// piece drawn with rop; otherwise corners (and the end bands) are colour-keyed
// and edges and centre stretched opaque. Pieces with no pixels are skipped.
bool DrawPartGrid(platform::HDC hdc, const CCacheDC& cache, const AreaRecord& area, int x, int y, int w, int h,
                  platform::DWORD rop);
// The same pieces, every one colour-keyed with the theme's transparent colour.
bool DrawPartTransparentGrid(platform::HDC hdc, const CCacheDC& cache, const AreaRecord& area, int x, int y, int w,
                             int h);

}  // namespace Skin
