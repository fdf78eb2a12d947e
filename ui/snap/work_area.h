// The screen's work area, that frames snap to from inside: the primary
// screen's available geometry, unless a test set its own.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace orvo::ui {

platform::RECT SnapWorkArea();
// Without a source nothing snaps to the screen's edges; the first frame on
// screen sets the screen's, unless a test set its own.
void SetSnapWorkAreaSource(std::function<platform::RECT()> source);
bool HasSnapWorkAreaSource();

}  // namespace orvo::ui
