#include "ui/commands/main_command.h"

#include "platform/window/message_queue.h"
#include "ui/player/sync_player.h"

namespace orvo::ui {

namespace {

platform::HWND ControllerWindow(ISyncPlayer* player) { return player ? player->GetMainWindow() : nullptr; }

platform::WPARAM CommandParam(unsigned id) { return platform::MAKEWPARAM(static_cast<uint16_t>(id), 0); }

}  // namespace

void SendMainCommand(ISyncPlayer* player, unsigned id) {
    if (platform::HWND main = ControllerWindow(player))
        platform::SendMessage(main, platform::WM_COMMAND, CommandParam(id), 0);
}

void PostMainCommand(ISyncPlayer* player, unsigned id) {
    if (platform::HWND main = ControllerWindow(player))
        platform::PostMessage(main, platform::WM_COMMAND, CommandParam(id), 0);
}

}  // namespace orvo::ui
