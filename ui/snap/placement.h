// The remembered places of the skinned frames: "ui.place-" settings holding
// the window's normal rectangle as four numbers, "left top right bottom".
#pragma once

#include "core/config.h"
#include "platform/win_types.h"

namespace orvo::ui {

// False when the key is missing or does not start with four whole numbers
// (what follows them is ignored).
bool ReadPlacementRect(IConfig* config, const wchar_t* key, platform::RECT* out);

// Stores the window's rectangle under key, unless the window is gone or its
// left or top edge is negative or 32000 or more (where a minimised window
// is parked), so that a useless place never replaces a good one.
void SaveWindowPlacement(platform::HWND hwnd, IConfig* config, const wchar_t* key);

// The same rules for a rectangle already in hand.
void SavePlacementRect(const platform::RECT& rect, IConfig* config, const wchar_t* key);

}  // namespace orvo::ui
