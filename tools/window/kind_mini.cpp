// Kind "mini": the mini controller, with "frames" ("frames strip" while the
// lyrics strip is open). Option --icon gives the stand-in its
// tray icon first (shown only where a tray host runs), as the controller
// has one unless "main.show-trayicon" is off.
#include "platform/tray/tray_icon.h"
#include "platform/window/window.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/commands/shared_menu.h"
#include "ui/main/frame_mini_ctrl.h"

namespace orvo_window {
namespace {

class MiniKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        if (args[at] != "--icon") return 0;
        icon_ = true;
        return 1;
    }

    bool Open(World& world) override {
        controller_ = world.controller;
        if (icon_ && !controller_->InstallIcon(L"Orvo播放器", platform::LoadProgramIcon(orvo::kMainMenuResource),
                                               orvo::kMainMenuResource, orvo::kTrayDefaultItem)) {
            Out("error the icon cannot be added");
            return false;
        }
        Out(std::string("tray-shown ") + (platform::TrayIconShown(controller_->hwnd()) ? "1" : "0"));
        if (!frame_.CreateMainFrame(world.player)) {
            Out("error the mini controller cannot be made");
            return false;
        }
        platform::ShowWindow(frame_.hwnd(), platform::SW_SHOW);
        return true;
    }
    platform::HWND window() override { return frame_.hwnd(); }
    std::vector<Skin::Shape*> shapes() override {
        const auto& all = frame_.shapes();
        return {all.begin(), all.end()};
    }
    // "frames": "frames strip" while the lyrics strip is open.
    bool Run(const std::string& verb, std::istringstream&, bool*) override {
        if (verb != "frames") return false;
        orvo::ui::FrameMiniLrc* strip = frame_.strip();
        Out(std::string("frames") + (strip && platform::IsWindow(strip->hwnd()) ? " strip" : ""));
        return true;
    }
    void Close() override {
        frame_.DestroyWindow();
        if (icon_) controller_->RemoveIcon();
    }

private:
    bool icon_ = false;
    StandIn* controller_ = nullptr;
    orvo::ui::FrameMiniCtrl frame_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMiniKind() { return std::make_unique<MiniKind>(); }

}  // namespace orvo_window
