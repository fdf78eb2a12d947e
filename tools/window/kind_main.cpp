// Kind "main": the main play-control window, with "bars" (the view's size
// and the bar heights last drawn), "color TEXT" (the effect's colour text
// put and read back), "frames" (the windows it has open, e.g. "frames eq")
// and "bars-above N" (with the real player: real time, at most 20 s, until a
// bar stands above N pixels, then "bars" as above).
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "base/string_conversions.h"
#include "platform/com/wmp_effects.h"
#include "platform/window/geometry.h"
#include "platform/window/window_pos.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/main/frame_play_control.h"

namespace orvo_window {
namespace {

class MainKind : public WindowKind {
public:
    bool Open(World& world) override {
        if (!frame_.CreateMainFrame(world.player)) {
            Out("error the main window cannot be made");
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

    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        if (verb == "bars") {
            Bars();
            return true;
        }
        if (verb == "bars-above") {
            int pixels = 0;
            *ok = static_cast<bool>(args >> pixels);
            if (*ok) BarsAbove(pixels);
            return true;
        }
        if (verb == "frames") {
            Frames();
            return true;
        }
        if (verb == "color") {
            std::string text;
            *ok = static_cast<bool>(args >> text);
            if (*ok) Color(text);
            return true;
        }
        return false;
    }

    void Close() override { frame_.DestroyWindow(); }

private:
    void Bars() {
        orvo::ui::VisualView* view = frame_.visual_view();
        CFoo* effect = frame_.visual_effect();
        if (!view || !effect) {
            Out("bars none");
            return;
        }
        platform::RECT client{0, 0, 0, 0};
        platform::GetClientRect(view->hwnd(), &client);
        std::string line = "bars " + std::to_string(client.right) + " " + std::to_string(client.bottom);
        for (int h : effect->LastHeights()) line += " " + std::to_string(h);
        Out(line);
    }

    // The sound server starts a stream in its own time, so a loaded machine may
    // show nothing yet at a fixed moment: wait for what is heard instead.
    void BarsAbove(int pixels) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            CFoo* effect = frame_.visual_effect();
            if (effect) {
                const auto heights = effect->LastHeights();
                if (std::any_of(heights.begin(), heights.end(), [pixels](int h) { return h > pixels; })) break;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        Bars();
    }

    void Frames() {
        std::string line = "frames";
        if (orvo::ui::FrameEQ* eq = frame_.eq_frame(); eq && platform::IsWindow(eq->hwnd())) line += " eq";
        Out(line);
    }

    void Color(const std::string& text) {
        CFoo* effect = frame_.visual_effect();
        if (!effect) {
            Out("color " + text + " none");
            return;
        }
        const std::wstring wide = netbase::Utf8ToWide(text);
        const platform::HRESULT hr = effect->put_foregroundColor(wide.c_str());
        platform::BSTR now = nullptr;
        effect->get_foregroundColor(&now);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        Out("color " + text + " " + code + " " + netbase::WideToUtf8(now ? now : L""));
        platform::SysFreeString(now);
    }

    orvo::ui::FramePlayControl frame_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMainKind() { return std::make_unique<MainKind>(); }

}  // namespace orvo_window
