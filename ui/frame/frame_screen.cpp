#include "ui/frame/frame_screen.h"

#include "platform/widgets/widget_windows.h"

namespace Skin {

bool EnsureFrameScreen() { return platform::EnableWidgetWindows(); }

}  // namespace Skin
