// MessageBeep: the short sound with which a dialog refuses an action. Tests
// count beeps through a hook instead of listening for them.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace platform {

// type: a message-box type such as MB_OK. Rings the display's bell (or calls the hook in its place); TRUE.
BOOL MessageBeep(UINT type);

// The hook sees every beep with its type instead of the bell; an empty
// function gives the bell back.
using BeepHook = std::function<void(UINT type)>;
void SetBeepHook(BeepHook hook);

}  // namespace platform
