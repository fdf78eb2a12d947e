#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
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

// Runs the UI loop until `done` or twenty seconds pass.
template <class Done>
bool RunUntil(MessageLoop& loop, Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < deadline) RunFor(loop, 10);
    return done();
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
    constexpr auto kInterval = std::chrono::milliseconds(50);
    constexpr int kTicks = 10;

    // Each send comes a whole interval after the one before, however late
    // the loop serves them.
    const Clock::time_point armed = Clock::now();
    timer.Arm(kInterval.count(), hwnd);
    ASSERT_TRUE(RunUntil(loop, [&] { return ticks.size() >= static_cast<size_t>(kTicks); }));
    EXPECT_GE(ticks[kTicks - 1] - armed, kTicks * kInterval);

    // Paused: the tick already past its sleep may still come, no other.
    timer.Pause();
    ticks.clear();
    RunFor(loop, 500);
    EXPECT_LE(ticks.size(), 1u) << ticks.size() << " ticks while paused";

    // A slow receiver: the send's time comes off the next sleep, so a period
    // unhindered by the load is near 50 ms; without that every one would be
    // 50 + 30 ms at least.
    handler_ms = 30;
    ticks.clear();
    timer.Arm(kInterval.count(), hwnd);
    ASSERT_TRUE(RunUntil(loop, [&] { return ticks.size() >= static_cast<size_t>(kTicks); }));
    timer.Stop();
    Clock::duration shortest = Clock::duration::max();
    for (size_t i = 1; i < ticks.size(); ++i) shortest = std::min(shortest, ticks[i] - ticks[i - 1]);
    EXPECT_LT(shortest, kInterval + std::chrono::milliseconds(handler_ms));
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
