// Kind "tray": the notification-area icon on the stand-in controller, with
// "tray left|double|right" feeding the desktop's clicks into the mapping.
#include "platform/tray/tray_icon.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/commands/shared_menu.h"

namespace orvo_window {
namespace {

class TrayKind : public WindowKind {
public:
    bool Open(World& world) override {
        controller_ = world.controller;
        // Printed before the icon is tried, so the line appears even when adding the icon fails.
        Out("tray doubleclick-ms " + std::to_string(platform::GetDoubleClickTime()));
        if (!controller_->InstallIcon(L"Orvo播放器", platform::LoadProgramIcon(orvo::kMainMenuResource),
                                      orvo::kMainMenuResource, orvo::kTrayDefaultItem)) {
            Out("error the icon cannot be added");
            return false;
        }
        return true;
    }
    platform::HWND window() override { return nullptr; }
    // True means the verb was recognised, even if its argument was not; that failure goes into ok.
    // A missing word leaves "how" empty and ends in the same branch.
    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        if (verb != "tray") return false;
        std::string how;
        args >> how;
        platform::TrayActivation activation;
        if (how == "left") {
            activation = platform::TrayActivation::kTrigger;
        } else if (how == "double") {
            activation = platform::TrayActivation::kDoubleClick;
        } else if (how == "right") {
            activation = platform::TrayActivation::kContext;
        } else {
            *ok = false;
            return true;
        }
        // The window and icon id together name the icon that Open installed, so Open must have
        // succeeded first.
        platform::ActivateTrayIcon(controller_->hwnd(), controller_->icon_id(), activation);
        return true;
    }
    void Close() override { controller_->RemoveIcon(); }

private:
    // Borrowed from the World in Open and not owned; Run and Close use it unchecked.
    StandIn* controller_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowKind> MakeTrayKind() { return std::make_unique<TrayKind>(); }

}  // namespace orvo_window
