// The window messages other threads and the frames send to the controller
// window; the values are fixed.
#pragma once

#include "platform/window/messages.h"

namespace orvo {

// From the tick thread while a track plays; no arguments.
constexpr platform::UINT WM_TIMER_TICK = platform::WM_USER + 1;
// From the play thread: wParam the new play state, lParam the old one.
constexpr platform::UINT WM_PLAYER_NOTIFY = platform::WM_APP + 1;
// From the play thread: wParam the error code, lParam the player service's
// constant error text (const wchar_t*).
constexpr platform::UINT WM_PLAYER_ERROR = platform::WM_APP + 2;
// From a frame before it shows its context menu: wParam the menu to fill.
constexpr platform::UINT WM_FILL_FRAME_MENU = platform::WM_APP + 3;
// From the update worker's thread: lParam a std::function<void()>* to run
// on the UI thread; the message owns it.
constexpr platform::UINT WM_UPDATE_WORK = platform::WM_APP + 4;

}  // namespace orvo
