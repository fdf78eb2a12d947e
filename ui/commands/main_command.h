// How every skinned window reaches the controller: WM_COMMAND with the
// command's id, sent (run before returning) or posted (run later) to the
// window the window's UI player names. Nothing happens without a player.
#pragma once

namespace orvo {
class ISyncPlayer;
}

namespace orvo::ui {

void SendMainCommand(ISyncPlayer* player, unsigned id);
void PostMainCommand(ISyncPlayer* player, unsigned id);

}  // namespace orvo::ui
