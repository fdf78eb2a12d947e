// System parameters of the screen: the work area, the part of the primary
// screen that panels and docks leave to windows.
#pragma once

#include "platform/win_types.h"

namespace platform {

constexpr UINT SPI_GETWORKAREA = 0x0030;

// SPI_GETWORKAREA fills the RECT at param; FALSE for other actions and when
// there is no screen.
BOOL SystemParametersInfo(UINT action, UINT ui_param, void* param, UINT win_ini);

}  // namespace platform
