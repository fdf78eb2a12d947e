// Painting a parent's background into a child's DC, so that a child with
// transparent parts shows what lies under it.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"

namespace Skin {

// Has the window's parent (the window itself when it has none) erase and
// paint its client area into hdc, which draws in the window's coordinates:
// the parent's pixels land where they lie under the window. With rect (window
// coordinates) only that part of the DC is painted. The DC's clip region and
// viewport origin are as before afterwards. Returns 0.
platform::LRESULT PaintParentBackground(platform::HWND hwnd, platform::HDC hdc, const platform::RECT* rect);

}  // namespace Skin
