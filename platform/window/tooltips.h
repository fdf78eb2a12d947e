// Tooltips of a window: rectangles of its client area with their texts,
// shown by the screen side when the pointer rests in one.
#pragma once

#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace platform {

struct WindowTool {
    UINT_PTR id = 0;
    RECT rect;  // client coordinates
    std::wstring text;
};

// Replaces all of the window's tools; an empty list removes them.
BOOL SetWindowTools(HWND hwnd, std::vector<WindowTool> tools);
// Moves the tool with the id; FALSE when there is none.
BOOL SetWindowToolRect(HWND hwnd, UINT_PTR id, const RECT& rect);
std::vector<WindowTool> GetWindowTools(HWND hwnd);

}  // namespace platform
