// The screen's work area, that frames snap to from inside: the primary
// screen's available geometry, unless a test set its own.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace orvo::ui {

platform::RECT SnapWorkArea();
// Null puts the screen's back.
void SetSnapWorkAreaSource(std::function<platform::RECT()> source);

}  // namespace orvo::ui
