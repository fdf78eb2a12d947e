// Where a skinned frame stands: its remembered place under its own
// "ui.place-" key, else the first control of its theme window.
#pragma once

#include "core/config.h"
#include "platform/win_types.h"
#include "skin/skin_scheme.h"

namespace Skin {

// How much of a remembered place a frame takes back.
enum class PlaceKind {
    kPosition,         // the theme gives the size
    kPositionAndSize,  // the user may have sized it
};

// The rectangle of theme window `window`'s first control in scheme (the
// current scheme when null); false when the theme has none.
bool ThemeFrameRect(ISkinScheme* scheme, int window, platform::RECT* out);

// Moves frame to the place under key, else to the theme's rectangle of
// window; `extra_flags` join the move's (SWP_SHOWWINDOW shows the frame with
// it). False when there was nowhere to go, and nothing moved.
bool RestoreFramePlace(platform::HWND frame, orvo::IConfig* config, const wchar_t* key, PlaceKind kind,
                       ISkinScheme* scheme, int window, platform::UINT extra_flags = 0);

}  // namespace Skin
