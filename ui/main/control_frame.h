// What the full play-control window and the mini controller do alike: the
// UI player they act through, the transport buttons' states, mute and
// volume, the rotating title, and the shared popup menu filled by the
// controller.
#pragma once

#include <string>

#include "core/config.h"
#include "core/media.h"
#include "skin/shape.h"
#include "ui/player/sync_player.h"

namespace orvo::ui {

// Controls both main frames share (theme windows 30 and 34).
enum ControlFrameShape : int {
    kShapeHide = 3,
    kShapePlay = 10,
    kShapePause = 11,
    kShapeStop = 12,
    kShapePrevious = 13,
    kShapeNext = 14,
    kShapeMute = 15,
    kShapeTitle = 24,
    kShapeVolume = 25,
};

// The UI player, or null when there is none.
ISyncPlayer* FramePlayer();
// The player's position in seconds, 0 without a player.
double FramePlayerPosition(ISyncPlayer* player);

void ShowShape(Skin::Shape* shape, bool on);
// Play (10) or, while it is disabled, pause: the command button 10 sends.
unsigned PlayButtonCommand(Skin::detail::ContainerBase* frame);
// Buttons 10, 11 and 12 for a play state: the states the two frames share
// (0 closed, 1 stopped, 2 paused, 3 playing); others leave them.
void ShowTransport(Skin::detail::ContainerBase* frame, int state);

// The volume slider 25 at the player's volume (0 to 100, step 20) and, while
// "p.mute" is set, mute 15 on its alternate faces and the slider disabled.
void ShowVolume(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config);
// Mute 15 pressed: "p.mute" flipped, faces and slider follow, then the
// controller applies the volume (32848).
void ToggleMute(Skin::detail::ContainerBase* frame, IConfig* config);
// Label 24 rotating title, artist and the product name every 2000 ms.
void ShowRotatingTitle(Skin::detail::ContainerBase* frame, IMedia* item);

// Menu 128's first submenu at a point (client point unless `screen`; a
// screen point of (-1, -1) means the pointer, a client one the top-left
// corner), filled by the controller, 50073 checked with "ui.staytop"; the
// chosen command goes to the controller.
void ShowFramePopup(platform::HWND frame, IConfig* config, platform::POINT point, bool screen);

}  // namespace orvo::ui
