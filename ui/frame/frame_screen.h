// Putting skinned frames on screen: the widget side of the platform layer,
// switched on once before the first frame is made (when the program has a
// QApplication; without one frames stay windows in memory).
#pragma once

namespace Skin {

bool EnsureFrameScreen();
// Frames snap to the screen's work area: the snapping takes it from here
// unless something else was set first.
void EnsureScreenWorkArea();

}  // namespace Skin
