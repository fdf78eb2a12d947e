// One tick of the lyrics strip's line timer: the line lookup over 60 lines
// and the redraw of the 384 x 18 view into the window, as every 100 ms while
// a track with lyrics plays. Target: 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "lyrics/lyrics_holder.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "tests/support/test_support.h"
#include "ui/lyrics/lrc_view.h"

using namespace platform;

namespace {

// Drives a lyrics view by hand: Fixture loads generated lines, shows the view in a popup parent
// and fixes the play position. The benchmark then sends the timer message itself and compares the
// view's paint count with the number of ticks.
class Parent : public WindowImpl {
public:
    ~Parent() override { DestroyWindow(); }
};

struct Fixture {
    Fixture() {
        std::string lrc;
        for (int i = 0; i < 60; ++i) {
            char line[160];
            // Line i starts at 3i + 0.5 seconds: i = 33 gives 99 s, written as 01:39.50.
            std::snprintf(line, sizeof line, "[%02d:%02d.50]第%d行 我们一起唱这首歌的歌词 la la la\n", i * 3 / 60,
                          i * 3 % 60, i + 1);
            lrc += line;
        }
        const std::string path = "/tmp/orvo-bench-mini-lyrics-" + std::to_string(getpid()) + ".lrc";
        orvo_test::WriteFileBytes(path, lrc);
        holder.load_lrc(path);
        ::unlink(path.c_str());
        const RECT frame{0, 0, 400, 22};
        const RECT place{8, 2, 392, 20};
        parent.Create(L"bench.parent", nullptr, L"bench", WS_POPUP, 0, &frame);
        view.CreateView(parent.hwnd(), place);
        ShowWindow(parent.hwnd(), SW_SHOW);
        view.SetLyrics(&holder);
        view.SetPosition(100.0);
    }
    // Declared first so that it is destroyed last: the view is given a pointer to it.
    lyrics::lyrics_holder holder;
    Parent parent;
    orvo::ui::LrcView view;
};

void BM_LrcViewTick(benchmark::State& state) {
    // Static, so repeated calls by the benchmark library reuse one window.
    static Fixture f;
    // An untimed tick finds the current line before it is checked.
    SendMessage(f.view.hwnd(), WM_TIMER, orvo::ui::LyricsView::kLineTimer, 0);
    if (f.holder.count() != 60 || f.view.current() != 33) state.SkipWithError("the lines did not load");
    const unsigned before = f.view.paints();
    for (auto _ : state) SendMessage(f.view.hwnd(), WM_TIMER, orvo::ui::LyricsView::kLineTimer, 0);
    if (f.view.paints() - before != state.iterations()) state.SkipWithError("a tick did not redraw");
}
BENCHMARK(BM_LrcViewTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
