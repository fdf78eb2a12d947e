#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/window/message_loop.h"
#include "tests/platform/window_test_support.h"
#include "ui/commands/controller_messages.h"
#include "ui/player/real_timer.h"

using namespace platform;
using orvo::RealTimer;
using orvo_test::FnWindow;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the UI loop for `ms` milliseconds.
void RunFor(MessageLoop& loop, int ms) {
    QTimer::singleShot(ms, [] { PostQuitMessage(0); });
    loop.Run();
}

}  // namespace

TEST(RealTimer, TicksEveryIntervalWhileArmedAndNoneWhilePaused) {
    MessageLoop loop;
    std::vector<Clock::time_point> ticks;
    int handler_ms = 0;
    FnWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == orvo::WM_TIMER_TICK) {
            ticks.push_back(Clock::now());
            if (handler_ms) std::this_thread::sleep_for(std::chrono::milliseconds(handler_ms));
        }
        return 0;
    });
    HWND hwnd = window.CreateMessageOnly();
    RealTimer timer;

    timer.Arm(50, hwnd);
    RunFor(loop, 1000);
    size_t armed = ticks.size();
    EXPECT_GE(armed, 12u);  // about 20; loose for a loaded machine
    EXPECT_LE(armed, 22u);

    timer.Pause();
    RunFor(loop, 100);  // the tick of the sleep under way may still come
    ticks.clear();
    RunFor(loop, 400);
    EXPECT_TRUE(ticks.empty()) << ticks.size() << " ticks while paused";

    // A slow receiver: the send's time comes off the next sleep, so the
    // period stays near 50 ms instead of 50 + 30.
    handler_ms = 30;
    timer.Arm(50, hwnd);
    RunFor(loop, 1000);
    EXPECT_GE(ticks.size(), 12u);  // 12 would be the uncompensated 80 ms period
    EXPECT_LE(ticks.size(), 22u);
    timer.Stop();
}

TEST(RealTimer, StopEndsTheThreadEvenInTheMiddleOfASend) {
    // The UI thread stops the timer while the tick thread waits for it to
    // handle a tick: the stop serves the tick instead of hanging.
    MessageLoop loop;
    FnWindow window;
    HWND hwnd = window.CreateMessageOnly();
    auto t0 = Clock::now();
    {
        RealTimer timer;
        timer.Arm(10, hwnd);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a tick is waiting for us now
        timer.Stop();
        timer.Stop();  // twice is harmless
        timer.Arm(10, hwnd);  // and it can start again; the destructor stops it
    }
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));

    // A timer whose window died: its sends fail at once and the stop is quick.
    RealTimer orphan;
    {
        FnWindow gone;
        orphan.Arm(10, gone.CreateMessageOnly());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    orphan.Stop();
}
