// The lyrics views' drawing, as their 100 ms line timer does it:
//  - the full lyrics view's paint: a 400 x 300 view with 19 Chinese lines,
//    the current line scrolled part way, drawn into the window at once.
//    Target: 1 ms.
//  - one tick of the mini strip's view: the line lookup over 60 lines and
//    the redraw of the 384 x 18 view into the window. Target: 0.3 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "lyrics/lyrics_holder.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_impl.h"
#include "tests/support/test_support.h"
#include "ui/lyrics/lrc_view.h"
#include "ui/lyrics/pink_view.h"

using namespace platform;

namespace {

class Parent : public WindowImpl {
public:
    ~Parent() override { DestroyWindow(); }
};

// `count` Chinese lines, one every `step` seconds from `first`.
void LoadLines(lyrics::lyrics_holder* holder, int count, int step, double first) {
    std::string lrc;
    for (int i = 0; i < count; ++i) {
        const double at = first + i * step;
        char line[160];
        std::snprintf(line, sizeof line, "[%02d:%05.2f]第%d行 我们一起唱这首歌的歌词\n", static_cast<int>(at) / 60,
                      at - 60 * (static_cast<int>(at) / 60), i + 1);
        lrc += line;
    }
    const std::string path = "/tmp/orvo-bench-lyrics-" + std::to_string(getpid()) + ".lrc";
    orvo_test::WriteFileBytes(path, lrc);
    holder->load_lrc(path);
    ::unlink(path.c_str());
}

// A view of kind View in a shown parent of `frame`'s size, attached to its
// lines at `position`.
template <class View>
struct Fixture {
    Fixture(int count, int step, double first, const RECT& frame, const RECT& place, double position) {
        LoadLines(&holder, count, step, first);
        parent.Create(L"bench.parent", nullptr, L"bench", WS_POPUP, 0, &frame);
        view.CreateView(parent.hwnd(), place);
        ShowWindow(parent.hwnd(), SW_SHOW);
        view.SetLyrics(&holder);
        view.SetPosition(position);
    }
    void Tick() { SendMessage(view.hwnd(), WM_TIMER, orvo::ui::LyricsView::kLineTimer, 0); }
    lyrics::lyrics_holder holder;
    Parent parent;
    View view;
};

void BM_PinkViewPaint(benchmark::State& state) {
    static Fixture<orvo::ui::PinkView> f(19, 3, 0, RECT{0, 0, 400, 300}, RECT{0, 0, 400, 300}, 28.5);
    // One tick finds the line, the next scrolls it half way.
    f.Tick();
    f.Tick();
    if (f.holder.count() != 19 || f.view.current() != 9) state.SkipWithError("the lines did not load");
    for (auto _ : state) f.view.RedrawNow();
}
BENCHMARK(BM_PinkViewPaint)->Unit(benchmark::kMicrosecond);

void BM_LrcViewTick(benchmark::State& state) {
    static Fixture<orvo::ui::LrcView> f(60, 3, 0.5, RECT{0, 0, 400, 22}, RECT{8, 2, 392, 20}, 100.0);
    f.Tick();
    if (f.holder.count() != 60 || f.view.current() != 33) state.SkipWithError("the lines did not load");
    const unsigned before = f.view.paints();
    for (auto _ : state) f.Tick();
    if (f.view.paints() - before != state.iterations()) state.SkipWithError("a tick did not redraw");
}
BENCHMARK(BM_LrcViewTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
