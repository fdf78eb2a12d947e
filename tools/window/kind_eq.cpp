// Kind "eq": the equalizer window, with "gains" (the window's own gains,
// preamplifier first, and whether it has switched the equalizer on) and
// "reopen" (closed and made again over the same player).
// Options: --eq BAND:GAIN (repeatable) and --eq-on set the scripted player's
// equalizer before the window opens; --no-player makes its calls fail as
// they do before the player object exists.
#include <cstdio>

#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/eq/frame_eq.h"

namespace orvo_window {
namespace {

class EqKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        const std::string& arg = args[at];
        if (arg == "--eq-on") {
            on_ = true;
            return 1;
        }
        if (arg == "--no-player") {
            no_player_ = true;
            return 1;
        }
        if (arg == "--eq" && at + 1 < args.size()) {
            int band = 0, gain = 0;
            char tail = 0;
            if (std::sscanf(args[at + 1].c_str(), "%d:%d%c", &band, &gain, &tail) != 2 || band < -1 || band > 9)
                return 0;
            gains_.push_back({band, gain});
            return 2;
        }
        return 0;
    }

    bool Open(World& world) override {
        for (const auto& [band, gain] : gains_) world.player->SetEqGain(band, gain);
        world.player->SetEqOn(on_);
        world.player->SetNoPlayerObject(no_player_);
        player_ = world.player;
        if (!frame_.CreateEQ(player_)) {
            Out("error the equalizer window cannot be made");
            return false;
        }
        return true;
    }
    platform::HWND window() override { return frame_.hwnd(); }
    std::vector<Skin::Shape*> shapes() override {
        const auto& all = frame_.shapes();
        return {all.begin(), all.end()};
    }

    bool Run(const std::string& verb, std::istringstream&, bool* ok) override {
        if (verb == "reopen") {
            frame_.DestroyWindow();
            *ok = frame_.CreateEQ(player_) != nullptr;
            return true;
        }
        if (verb != "gains") return false;
        std::string line = "gains";
        for (int16_t g : frame_.gains()) line += " " + std::to_string(g);
        line += frame_.enabled() ? " on" : " off";
        Out(line);
        return true;
    }

    void Close() override { frame_.DestroyWindow(); }

private:
    std::vector<std::pair<int, int>> gains_;
    bool on_ = false;
    bool no_player_ = false;
    ScriptedPlayer* player_ = nullptr;
    orvo::ui::FrameEQ frame_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeEqKind() { return std::make_unique<EqKind>(); }

}  // namespace orvo_window
