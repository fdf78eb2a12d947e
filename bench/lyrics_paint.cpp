// The full lyrics view's paint: a 400 x 300 view with 19 Chinese lines, the
// current line scrolled part way, drawn into the window at once as the line
// timer does. Target: 1 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "lyrics/lyrics_holder.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_impl.h"
#include "tests/support/test_support.h"
#include "ui/lyrics/pink_view.h"

using namespace platform;

namespace {

class Parent : public WindowImpl {
public:
    ~Parent() override { DestroyWindow(); }
};

struct Fixture {
    Fixture() {
        std::string lrc;
        for (int i = 0; i < 19; ++i) {
            char line[160];
            std::snprintf(line, sizeof line, "[00:%02d.00]第%d行 我们一起唱这首歌的歌词\n", i * 3, i + 1);
            lrc += line;
        }
        const std::string path = "/tmp/orvo-bench-lyrics-" + std::to_string(getpid()) + ".lrc";
        orvo_test::WriteFileBytes(path, lrc);
        holder.load_lrc(path);
        ::unlink(path.c_str());
        const RECT frame{0, 0, 400, 300};
        parent.Create(L"bench.parent", nullptr, L"bench", WS_POPUP, 0, &frame);
        view.CreateView(parent.hwnd(), frame);
        ShowWindow(parent.hwnd(), SW_SHOW);
        view.SetLyrics(&holder);
        view.SetPosition(28.5);
        // One tick finds the line, the next scrolls it half way.
        SendMessage(view.hwnd(), WM_TIMER, orvo::ui::LyricsView::kLineTimer, 0);
        SendMessage(view.hwnd(), WM_TIMER, orvo::ui::LyricsView::kLineTimer, 0);
    }
    lyrics::lyrics_holder holder;
    Parent parent;
    orvo::ui::PinkView view;
};

void BM_PinkViewPaint(benchmark::State& state) {
    static Fixture f;
    if (f.holder.count() != 19 || f.view.current() != 9) state.SkipWithError("the lines did not load");
    for (auto _ : state) f.view.RedrawNow();
}
BENCHMARK(BM_PinkViewPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
