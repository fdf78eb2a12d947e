// Files dropped on a window: a window that accepts them receives
// WM_DROPFILES with a drop handle (wParam) that lists the paths in the order
// they were dropped; the receiver reads them with DragQueryFileW and must
// release the handle with DragFinish.
#pragma once

#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace platform {

constexpr UINT WM_DROPFILES = 0x0233;

struct HDROP__;
using HDROP = HDROP__*;

// Whether files dropped on the window reach it.
void DragAcceptFiles(HWND hwnd, BOOL accept);
bool AcceptsDroppedFiles(HWND hwnd);

// A new drop handle holding the paths; the receiver of WM_DROPFILES owns it.
HDROP MakeDropHandle(std::vector<std::wstring> paths, POINT point);
// index 0xFFFFFFFF: the number of paths. Otherwise the length of path
// `index` (without the zero), copied when buffer is given, cut to fit
// `size` characters with its zero. 0 for a bad handle or index.
UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT size);
// The point of the drop in the window's client coordinates.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

}  // namespace platform
