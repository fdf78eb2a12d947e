/*
 * Turns on the widget windows and gives the snapping code a default work area.
 */
#include "ui/frame/frame_screen.h"

#include "platform/widgets/screen_area.h"
#include "platform/widgets/widget_windows.h"
#include "ui/snap/work_area.h"

namespace Skin {

bool EnsureFrameScreen() { return platform::EnableWidgetWindows(); }

void EnsureScreenWorkArea() {
    if (orvo::ui::HasSnapWorkAreaSource()) return;
    // The system is asked on each call, so a work area that changes later is picked up.
    orvo::ui::SetSnapWorkAreaSource([] {
        platform::RECT area{0, 0, 0, 0};
        platform::SystemParametersInfo(platform::SPI_GETWORKAREA, 0, &area, 0);
        return area;
    });
}

}  // namespace Skin
