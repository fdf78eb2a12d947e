// The system menu of a top-level window: what the window manager's window
// menu would offer, made a menu of the layer so that a window can change it
// (insert its own commands, enable items). Alt+Space opens it; its choices
// reach the window as WM_SYSCOMMAND.
#pragma once

#include "platform/menu/menu.h"

namespace platform {

// The window's own copy, made on first use: 还原, 移动, 大小, 最小化, 最大化, a
// separator and 关闭, with the ones a skinned window cannot use greyed.
// revert TRUE drops the copy (the next call makes a fresh one) and answers null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// Sends WM_INITMENU with the system menu, shows it at the window's top-left
// corner and sends the chosen command as WM_SYSCOMMAND.
void TrackSystemMenu(HWND hwnd);

}  // namespace platform
