// Popup menus on screen: QMenu shows what TrackPopupMenu is given.
#pragma once

namespace platform {

// Needs a QApplication; false without one. Called by EnableWidgetWindows.
bool EnableWidgetMenus();

}  // namespace platform
