// The program's icons: icon resource N is the picture "icons/N.png" in the
// program's folder. A window shows one after WM_SETICON with its handle.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace platform {

struct HICON__;
using HICON = HICON__*;

// instance is ignored. Null when the picture is missing; loading an icon again
// gives the same handle.
HICON LoadIcon(void* instance, UINT resource_id);
// The picture's path, empty for a handle LoadIcon did not give.
std::string IconFile(HICON icon);

}  // namespace platform
