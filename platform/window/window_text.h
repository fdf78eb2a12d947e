// A window's text: the caption of a top-level window.
#pragma once

#include <string>

#include "platform/window/messages.h"

namespace platform {

// On the owner's thread; FALSE for a dead handle or another thread.
BOOL SetWindowText(HWND hwnd, const wchar_t* text);
// The text, empty for a dead handle.
std::wstring GetWindowText(HWND hwnd);

}  // namespace platform
