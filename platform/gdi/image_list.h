// Image lists: equal-sized small pictures cut from a strip bitmap, with a
// mask colour that draws as transparent.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace platform {

struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;

constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

// Null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Cuts the bitmap into pictures of the list's width from the left (a partial
// one at the right end is dropped); pixels of the mask colour become
// transparent. Returns the index of the first new picture, -1 on failure.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Draws picture i with its top-left corner at (x, y) in logical coordinates
// of the DC; ILD_TRANSPARENT leaves the masked pixels untouched, ILD_NORMAL
// fills them with black.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dst, int x, int y, UINT style);

}  // namespace platform
