// Loading BMP files (1, 4, 8, 16, 24 and 32 bits, bit fields, RLE) into
// 32-bit colour bitmaps.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform {

// type IMAGE_BITMAP, flags with LR_LOADFROMFILE, instance null, cx = cy = 0.
// LR_LOADTRANSPARENT is accepted and ignored: it would repaint the first
// pixel's palette colour and could destroy a theme's key colour. Only regular
// files are read. Pixels of images without alpha get 255 in the 4th byte.
HBITMAP LoadImageW(void* instance, const wchar_t* path, UINT type, int cx, int cy, UINT flags);

}  // namespace platform
