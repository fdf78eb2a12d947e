// Turning a window's control list from the theme into shapes, or moving the
// shapes (and child windows) a frame already has after a theme change.
#pragma once

#include "skin/shape.h"

namespace Skin {

// create: makes a shape for every control with an id and a type and adds it;
// a shape its WM_CREATE refuses is destroyed. Otherwise moves the shape (or
// the child window) with each control's id to the control's place and makes
// nothing new. Returns 1.
int ApplyLayout(detail::ContainerBase* container, int window_id, ISkinScheme* scheme, bool create);

}  // namespace Skin
