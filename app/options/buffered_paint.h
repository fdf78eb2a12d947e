// The paint of a self-drawn control: the whole client area drawn into a
// memory picture, then copied to the window at once, so nothing flickers.
#pragma once

#include <functional>

#include "platform/gdi/gdi_types.h"

namespace orvo::app {

// Answers WM_PAINT of hwnd with `draw` over its client rectangle.
void PaintBuffered(platform::HWND hwnd, const std::function<void(platform::HDC, const platform::RECT&)>& draw);

}  // namespace orvo::app
