// BrowseForSaveFolder: the folder chooser for the save folder of downloads.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace orvo::ui {

// The desktop's folder chooser titled "选择保存目录", folders only; the
// chosen folder, or empty when the user cancelled or no chooser is there.
std::wstring BrowseForSaveFolder(platform::HWND owner);

}  // namespace orvo::ui
