// Window shapes from theme areas: the region of an area's non-key pixels,
// and the stretching of such a region when a skinned window changes size.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace Skin {

// The region of the pixels of rect (the whole bitmap when null) that are not
// transparent, relative to rect's top-left corner. A pixel is transparent when
// each of its red, green and blue lies in [key, min(key + tolerance, 255)] of
// the same channel; with tolerance 0 this is exactly the colour match the
// colour-keyed blit makes. The rectangle is cut to the bitmap first. An area
// that is all key colour gives an empty region; null only on failure.
platform::HRGN BitmapToRegion(platform::HBITMAP bitmap, platform::COLORREF key, platform::COLORREF tolerance,
                              const platform::RECT* rect);

// A new region of cx by cy made from one whose bounding box is smaller or
// larger: the transparent notches keep their size, those on the right edge
// follow the right edge (and the bottom when within 10 pixels of it), those
// on the left edge more than 10 pixels down follow the bottom edge.
platform::HRGN StretchRegion(platform::HRGN region, int cx, int cy);

}  // namespace Skin
