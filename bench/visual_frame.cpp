// One visualisation frame of the default theme's view as a position tick
// draws it: the levels of the moment, the bars, the copy through the magenta
// key over the theme's picture and the update of the window. Target: 0.1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "skin/skin_scheme.h"
#include "ui/main/visual_effect.h"
#include "ui/main/visual_view.h"
#include "ui/player/ui_player.h"

using namespace platform;

namespace {

// The main window's theme window and the place of its visualisation.
constexpr int kThemeWindow = 30;
constexpr int kVisualPlace = 26;

// A playing player whose spectrum moves from frame to frame, as music does.
class LevelsPlayer : public orvo::UIPlayer {
public:
    explicit LevelsPlayer(const HWND& main_window) : UIPlayer(main_window) {}
    // Each call moves the position on by 0.05 s, starting with 0.05, so no two calls report the
    // same moment.
    HRESULT GetPosition(double* seconds) override {
        *seconds = position_ += 0.05;
        return S_OK;
    }
    // The time asked for is ignored: each call is a new frame. In frame 1, entry 0 is 31, entry 1
    // is 38 and entry 40 is 280 + 31 = 311, which wraps to 55. The next frame adds 31 to each
    // entry, again modulo 256. Only the first channel's frequencies are written.
    HRESULT GetVisualData(double, TimedLevel* levels) override {
        ++frame_;
        for (int i = 0; i < 256; ++i) levels->frequency[0][i] = static_cast<unsigned char>((i * 7 + frame_ * 31) & 0xFF);
        return S_OK;
    }

private:
    double position_ = 0;
    int frame_ = 0;
};

class Parent : public WindowImpl {};

struct Fixture {
    // Any failure up to the search for the control leaves loaded false and returns before a window
    // is made. BM_VisualFrame tests for this.
    Fixture() {
        SetResourceFolder(ORVO_PROGRAM_DIR);
        Skin::GetSkinMgr(skins.put());
        loaded = skins && SUCCEEDED(skins->LoadTheme(ORVO_DEFAULT_THEME));
        ComPtr<Skin::ISkinScheme> scheme;
        Skin::ControlInfo place;
        // The order of the tests matters: skins may be null when loaded is false, and scheme is
        // used only after GetScheme has succeeded.
        if (!loaded || FAILED(skins->GetScheme(scheme.put())) ||
            FAILED(scheme->FindControl(kThemeWindow, kVisualPlace, &place))) {
            loaded = false;
            return;
        }
        const RECT frame{100, 100, 460, 250};
        parent.Create(L"bench.visual", nullptr, L"bench", WS_POPUP, 0, &frame);
        ShowWindow(parent.hwnd(), SW_SHOW);
        view.CreateView(parent.hwnd(), place.place, &player);
        HBITMAP background = nullptr;
        scheme->CreatePartBitmap(kThemeWindow, kVisualPlace, 0, 0, &background);
        view.SetBackground(background);
        CFoo* made = nullptr;
        CreateVisualEffect(&made);
        // The preset is set through the IWMPEffects2 interface, the same one the view is given,
        // and before the view has it.
        made->QueryInterface(IID_IWMPEffects2, reinterpret_cast<void**>(effect.put()));
        effect->SetCurrentPreset(CFoo::kBarsPreset);
        view.SetEffect(effect.get());
        ShowWindow(view.hwnd(), SW_SHOW);
        // Messages from making and showing the windows are settled here, so that they do not fall
        // into the first timed frames.
        SettleMessageQueue();
    }

    // Declared before player, whose constructor takes it by reference: members are initialised in
    // the order of their declaration. For the same reason player comes before view, which holds a
    // pointer to it, and is destroyed after it.
    HWND main_window = nullptr;
    LevelsPlayer player{main_window};
    ComPtr<Skin::ISkinMgr> skins;
    bool loaded = false;
    Parent parent;
    orvo::ui::VisualView view;
    ComPtr<IWMPEffects2> effect;
};

void BM_VisualFrame(benchmark::State& state) {
    // Built at the first call, when main has already set up the application and its message loop,
    // and kept for later calls of this function. The theme is thus loaded once, outside the timed
    // loop.
    static Fixture f;
    // A theme that loads does not prove that CreateView made a window, so both are tested before
    // the loop.
    if (!f.loaded || !f.view.hwnd()) {
        state.SkipWithError("the default theme's view could not be made");
        return;
    }
    for (auto _ : state) f.view.Redraw();
}
BENCHMARK(BM_VisualFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, since it chooses its platform then; a value already
    // in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
