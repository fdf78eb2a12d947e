// A skinned frame's painting: the full repaint of a 330 x 130 frame with 25
// shapes, and what a position tick repaints (the slider and the LED). Targets:
// 2 ms and 0.2 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/skin_mgr.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"
#include "ui/frame/dream_frame.h"

using namespace platform;
using namespace Skin;

namespace {

class BenchFrame : public DreamFrame<BenchFrame> {
public:
    // The same 30 as the class and window ids in the theme that WriteTheme builds.
    static constexpr int kThemeWindow = 30;
    ~BenchFrame() override { DestroyWindow(); }
    void OnTheme(ISkinScheme* scheme) { FitToBackground(scheme); }
};

// Builds one area element: a state number and its bitmap rectangle as left, top, right, bottom.
// The width is right minus left, so 24 to 48 is 24 pixels.
std::string Area(int state, int l, int t, int r, int b) {
    return "<area state=\"" + std::to_string(state) + "\" rc=\"" + std::to_string(l) + "," + std::to_string(t) + "," +
           std::to_string(r) + "," + std::to_string(b) + "\"/>";
}

// 330 x 130 background with cut corners; buttons, images, a slider with
// track and fill, an LED with its digits and labels: 25 shapes in all.
std::string WriteTheme() {
    // The process id keeps benchmark runs at the same time from overwriting each other's files.
    const std::string dir = "/tmp/orvo-bench-frame-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The background takes the top left 330 x 130; the rows from 130 down hold the cells for the
    // other shapes.
    const int w = 400, h = 200;
    std::vector<uint32_t> px(static_cast<size_t>(w * h), 0x3060A0);
    // Paints a 4 x 4 square in each corner with the theme's transcolor, 64 pixels in all.
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 330; ++x)
            if ((x < 4 || x >= 326) && (y < 4 || y >= 126)) px[static_cast<size_t>(y * w + x)] = 0xFF00FF;
    // The colour changes with the column, so neighbouring cells differ: column 10 gets 0x20406A.
    for (int y = 130; y < 200; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = 0x204060 + static_cast<uint32_t>(x);
    orvo_test::WriteFileBytes(dir + "/b.bmp", orvo_test::MakeBmp(w, h, 24, px));
    std::string styles = "<class id=\"9\"><part id=\"0\">";
    // Four cells side by side, 24 x 18 like the buttons' places below; state 1 covers x 24 to 48.
    for (int s = 0; s < 4; ++s) styles += Area(s, s * 24, 130, s * 24 + 24, 148);
    styles += "<color state=\"1\" prop=\"3803\" value=\"#FFFFFF\"/></part></class><class id=\"30\"><part id=\"0\">" +
              Area(0, 0, 0, 330, 130) + "</part>";
    std::string layout = "<window id=\"30\"><control id=\"0\" place=\"0,0,330,130\"/>";
    // Runs on through both loops: buttons get 100 to 109 and images 110 to 119, clear of the fixed
    // ids 4 and 20 to 23.
    int id = 100;
    for (int i = 0; i < 10; ++i, ++id)
        layout += "<control type=\"ShapeButton\" id=\"" + std::to_string(id) + "\" name=\"按钮\" place=\"" +
                  std::to_string(4 + i * 32) + ",100," + std::to_string(28 + i * 32) + ",118\"/>";
    for (int i = 0; i < 10; ++i, ++id) {
        // Each image has a part under its own id, with the same 16 x 16 cell for states 0 and 1.
        styles += "<part id=\"" + std::to_string(id) + "\">" + Area(0, 100, 130, 116, 146) + Area(1, 100, 130, 116, 146) +
                  "</part>";
        layout += "<control type=\"ShapeImage\" id=\"" + std::to_string(id) + "\" place=\"" +
                  std::to_string(4 + i * 20) + ",6," + std::to_string(20 + i * 20) + ",22\"/>";
    }
    styles += "<part id=\"20\">" + Area(1, 120, 130, 130, 140) + Area(2, 120, 130, 130, 140) +
              Area(5, 140, 130, 340, 134) + Area(0, 140, 134, 340, 138) + "</part><part id=\"21\">";
    // The state is the character code, 48 to 57 for the digits and 58 for the colon, in cells 9
    // wide: "3" is state 51 at x 27 to 36.
    for (int c = 48; c <= 58; ++c) styles += Area(c, (c - 48) * 9, 150, (c - 48) * 9 + 9, 166);
    styles += "</part><part id=\"22\"><color state=\"0\" prop=\"3803\" value=\"#E0E0E0\"/></part></class>";
    // These five with the ten buttons and ten images make the 25 shapes that BM_FullRepaint
    // insists on.
    layout += "<control type=\"ShapeSlider\" id=\"20\" place=\"10,80,310,90\"/>"
              "<control type=\"ShapeLed\" id=\"21\" place=\"10,30,64,46\"/>"
              "<control type=\"ShapeLabel\" id=\"22\" place=\"70,30,320,46\"/>"
              "<control type=\"ShapeLabel\" id=\"23\" place=\"70,50,320,66\"/>"
              "<control type=\"ShapeButton\" id=\"4\" name=\"x\" place=\"300,6,324,24\"/></window>";
    orvo_test::WriteFileBytes(dir + "/t.conf", "<theme image_file=\"b.bmp\" transcolor=\"#FF00FF\"><style name=\"default\">" +
                                                   styles + "</style><layout>" + layout + "</layout></theme>");
    return dir + "/t.conf";
}

struct Fixture {
    Fixture() {
        const std::string theme = WriteTheme();
        GetSkinMgr(mgr.put());
        mgr->LoadTheme(theme.c_str());
        // Removes the whole directory, bitmap included; whatever is painted later has to come from
        // what was read before this.
        std::filesystem::remove_all(std::filesystem::path(theme).parent_path());
        frame.CreateFrame(L"bench.frame", L"bench", RECT{0, 0, 0, 0});
        // The same span as the wrap at 3000 in BM_PositionTick, which keeps each position in
        // range.
        FindShapeAs<ShapeSlider>(&frame, 20)->SetRange(0, 3000);
        FindShapeAs<ShapeLabel>(&frame, 22)->SetText(L"歌曲名称 - 艺术家");
        FindShapeAs<ShapeLabel>(&frame, 23)->SetText(L"128 kbps 44 kHz 立体声");
    }
    // Declared before the frame, so it is destroyed after it and the manager reference lasts as
    // long as the window.
    ComPtr<ISkinMgr> mgr;
    BenchFrame frame;
};

Fixture& TheFixture() {
    // Built on the first call, which both benchmarks make before their timed loops, so theme
    // loading and window creation are not measured. They share the one frame, including the slider
    // position and LED text left behind.
    static Fixture f;
    return f;
}

void BM_FullRepaint(benchmark::State& state) {
    Fixture& f = TheFixture();
    // A theme that loaded only in part would give a flattering time; after SkipWithError the loop
    // below does not run.
    if (f.frame.shapes().size() != 25) state.SkipWithError("the theme did not make 25 shapes");
    for (auto _ : state) f.frame.RedrawRect(nullptr, TRUE);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_PositionTick(benchmark::State& state) {
    Fixture& f = TheFixture();
    auto* slider = FindShapeAs<ShapeSlider>(&f.frame, 20);
    auto* led = FindShapeAs<ShapeLed>(&f.frame, 21);
    int pos = 0;
    for (auto _ : state) {
        // Moves on by one second per iteration, so the slider and the LED get a new value each
        // time; after 2999 it starts again at 0.
        pos = (pos + 1) % 3000;
        slider->SetPos(pos);
        // Minutes and seconds, digit by digit: 1234 gives 1234 / 600 = 2, 20 % 10 = 0, 123 % 6 = 3
        // and 4, so "20:34". The highest is "49:59", and each character has a cell in part 21.
        const wchar_t text[] = {static_cast<wchar_t>(L'0' + pos / 600 % 10), static_cast<wchar_t>(L'0' + pos / 60 % 10),
                                L':', static_cast<wchar_t>(L'0' + pos / 10 % 6), static_cast<wchar_t>(L'0' + pos % 10),
                                0};
        led->SetText(text);
    }
}
BENCHMARK(BM_PositionTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
