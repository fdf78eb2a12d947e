// How every skinned window reaches the controller: WM_COMMAND with the
// command's id, sent (run before returning) or posted (run later) to the
// window the UI player names. Nothing happens while there is no UI player.
#pragma once

namespace orvo::ui {

void SendMainCommand(unsigned id);
void PostMainCommand(unsigned id);

}  // namespace orvo::ui
