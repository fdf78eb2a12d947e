// The open-file dialog of the lyrics dialogs: one existing lyrics file.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace orvo {

// The chosen path, or empty when cancelled; starts from `current` when given.
std::wstring ChooseLyricsFile(platform::HWND owner, const std::wstring& current);

}  // namespace orvo
