// Kind "menu": the shared popup as the tray shows it, at once when the tool
// starts and again with "popup".
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/commands/shared_menu.h"

namespace orvo_window {
namespace {

class MenuKind : public WindowKind {
public:
    bool Open(World& world) override {
        controller_ = world.controller;
        controller_->ShowTrayMenu(orvo::kMainMenuResource, orvo::kTrayDefaultItem);
        return true;
    }
    platform::HWND window() override { return nullptr; }
    bool Run(const std::string& verb, std::istringstream&, bool*) override {
        if (verb != "popup") return false;
        controller_->ShowTrayMenu(orvo::kMainMenuResource, orvo::kTrayDefaultItem);
        return true;
    }
    void Close() override {}

private:
    StandIn* controller_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMenuKind() { return std::make_unique<MenuKind>(); }

}  // namespace orvo_window
