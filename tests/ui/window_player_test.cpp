// Windows act on the player they are handed: the equalizer and the main
// window over a small recording player, on Qt's offscreen platform with the
// default theme and real mouse input. No engine runs.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/widgets/widget_windows.h"
#include "skin/shapes/shape_slider.h"
#include "skin/skin_mgr.h"
#include "tests/platform/window_test_support.h"
#include "ui/commands/command_ids.h"
#include "ui/eq/frame_eq.h"
#include "ui/main/frame_play_control.h"

using namespace orvo;
using namespace orvo::ui;
using namespace platform;

namespace {

// Records the calls that change playback as "Name args"; reads give a
// closed player at volume 60 with a flat equalizer.
class RecordingPlayer : public ISyncPlayer {
public:
    // controller is what GetMainWindow returns, the window that the main window's button commands
    // reach. The equalizer test leaves it null.
    explicit RecordingPlayer(HWND controller = nullptr) : controller_(controller) {}
    std::vector<std::string> calls;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IUnknown || iid == IID_ISyncPlayer ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The tests keep the player on their stack, so the count is a constant and Release deletes
    // nothing. QueryInterface hands out this without counting for the same reason.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreatePlayer(int, int) override { return S_OK; }
    HRESULT Open(IMedia*) override { return Record("Open"); }
    HRESULT Close() override { return Record("Close"); }
    HRESULT Play() override { return Record("Play"); }
    HRESULT Stop() override { return Record("Stop"); }
    HRESULT Pause() override { return Record("Pause"); }
    HRESULT PlayCurrent() override { return Record("PlayCurrent"); }
    HRESULT ReleasePlayer() override { return S_OK; }
    // The cast drops the fraction, so a seek to 3.9 is recorded as "Seek 3".
    HRESULT Seek(double seconds) override { return Record("Seek " + std::to_string(static_cast<int>(seconds))); }
    HRESULT GetPosition(double* seconds) override { return Set(seconds, 0.0); }
    HRESULT GetState(int* state) override { return Set(state, 0); }
    HRESULT GetVolume(unsigned* volume) override { return Set(volume, 60u); }
    HRESULT SetVolume(int volume) override { return Record("SetVolume " + std::to_string(volume)); }
    HRESULT Reserved1(int) override { return S_OK; }
    HRESULT Reserved2(int) override { return S_OK; }
    HRESULT EnableSpectrum(bool on) override { return Record(std::string("EnableSpectrum ") + (on ? "1" : "0")); }
    HRESULT GetVisualData(double, TimedLevel*) override { return E_FAIL; }
    HRESULT EnableEQ(bool on) override { return Record(std::string("EnableEQ ") + (on ? "1" : "0")); }
    // Set deduces one type from both arguments, so the value has to be spelled as a short, just as
    // the null results below are cast to their pointer types.
    HRESULT GetEQBand(int, short* gain) override { return Set(gain, short{0}); }
    HRESULT SetEQBand(int band, int gain) override {
        return Record("SetEQBand " + std::to_string(band) + " " + std::to_string(gain));
    }
    HRESULT GetBufferPercent(int* percent) override { return Set(percent, 0); }
    HRESULT GetCurrentMedia(IMedia** out) override { return Set(out, static_cast<IMedia*>(nullptr)); }
    HWND GetMainWindow() override { return controller_; }
    HRESULT GetPlayer(IPlayer** out) override { return Set(out, static_cast<IPlayer*>(nullptr)); }
    // Reported as off, so the first click on the equalizer's switch is expected to turn it on.
    HRESULT IsEQEnabled(bool* on) override { return Set(on, false); }

private:
    HRESULT Record(const std::string& call) {
        calls.push_back(call);
        return S_OK;
    }
    template <class T>
    static HRESULT Set(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    HWND controller_;
};

class WindowPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        ComPtr<IConfig> config;
        ASSERT_EQ(GetConfig(config.put()), S_OK);
        // Drops stored settings under this prefix before a frame is made, so that values left by
        // an earlier test cannot shape this one's windows.
        config->RemovePrefix(L"ui.");
        ASSERT_EQ(Skin::GetSkinMgr(skins.put()), S_OK);
        ASSERT_EQ(skins->LoadTheme(ORVO_DEFAULT_THEME), S_OK);
    }

    // Presses on the slider's thumb, moves by (dx, dy) in steps and releases.
    static void DragThumb(HWND frame, Skin::ShapeSlider* slider, int dx, int dy) {
        QWidget* widget = WidgetOfWindow(frame);
        ASSERT_NE(widget, nullptr);
        const RECT& r = slider->rect();
        // The thumb's centre, measured from the start of the track. The press then lands on the
        // thumb whatever the slider's value; across the track the middle of the slider is used.
        const int along = slider->ThumbOffset() + slider->half_thumb();
        QPoint from((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (slider->horizontal())
            from.setX(r.left + along);
        else
            from.setY(r.top + along);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        // The moves grow evenly, so dy = -200 gives -20, -40 and so on to -200, and the slider
        // sees a run of moves instead of one jump.
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(widget, from + QPoint(dx * step / 10, dy * step / 10));
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, dy));
    }
    static void Click(HWND frame, Skin::Shape* shape) {
        QWidget* widget = WidgetOfWindow(frame);
        ASSERT_NE(widget, nullptr);
        const RECT& r = shape->rect();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    ComPtr<Skin::ISkinMgr> skins;
};

TEST_F(WindowPlayer, TheEqualizersSlidersAndSwitchSetTheHandedPlayersEqualizer) {
    RecordingPlayer player;
    FrameEQ eq;
    ASSERT_NE(eq.CreateEQ(&player), nullptr);
    auto* band4 = Skin::FindShapeAs<Skin::ShapeSlider>(&eq, 15);
    ASSERT_NE(band4, nullptr);
    DragThumb(eq.hwnd(), band4, 0, -200);
    ASSERT_FALSE(player.calls.empty());
    // The top end is +12 dB; every move was sent, the last at the top.
    EXPECT_EQ(player.calls.back(), "SetEQBand 4 12");
    // rfind with position 0 matches only at the start of the text, so this checks that the drag
    // touched no other band and not the switch.
    for (const std::string& call : player.calls) EXPECT_EQ(call.rfind("SetEQBand 4 ", 0), 0u) << call;

    player.calls.clear();
    Skin::Shape* on_off = eq.FindShape(51);
    ASSERT_NE(on_off, nullptr);
    Click(eq.hwnd(), on_off);
    // The switch comes first and the bands follow from -1 upward, so band b is expected at index b
    // + 2: -1 at 1 and 4 at 6. Twelve calls are the switch and eleven bands.
    ASSERT_EQ(player.calls.size(), 12u);
    EXPECT_EQ(player.calls[0], "EnableEQ 1");
    EXPECT_EQ(player.calls[1], "SetEQBand -1 0");
    // The 12 set by the drag is sent again although the player's GetEQBand answers 0, so this gain
    // does not come from the player.
    EXPECT_EQ(player.calls[6], "SetEQBand 4 12");
}

TEST_F(WindowPlayer, TheMainWindowsVolumeSetsTheHandedPlayerAndItsButtonsReachItsController) {
    std::vector<unsigned> commands;
    // Declared before player and frame, so it outlives both, and its window is created before
    // player is built, which needs the handle. The low word of wparam carries the command's
    // identifier.
    orvo_test::FnWindow controller([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_COMMAND) commands.push_back(LOWORD(wparam));
        return 0;
    });
    ASSERT_NE(controller.CreateMessageOnly(), nullptr);
    RecordingPlayer player(controller.hwnd());
    FramePlayControl frame;
    ASSERT_NE(frame.CreateMainFrame(&player), nullptr);
    ShowWindow(frame.hwnd(), SW_SHOW);
    auto* volume = Skin::FindShapeAs<Skin::ShapeSlider>(&frame, kShapeVolume);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetPos(), 60) << "the handed player's volume";
    // The check below compares the whole list, so creating and showing the window must not have
    // made a recorded call either, and the moves before the release must send no volume.
    DragThumb(frame.hwnd(), volume, -300, 0);
    // Only the release acts, at the left end.
    EXPECT_EQ(player.calls, std::vector<std::string>{"SetVolume 0"});

    Skin::Shape* play = frame.FindShape(kShapePlay);
    ASSERT_NE(play, nullptr);
    Click(frame.hwnd(), play);
    // The frame was handed only the player, so the command can arrive here only if the frame took
    // the controller's handle from GetMainWindow. Exactly one command is accepted.
    EXPECT_EQ(commands, std::vector<unsigned>{ID_PLAY});
}

}  // namespace
