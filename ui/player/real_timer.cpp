/*
 * Runs a worker thread that sleeps on an event until armed, then alternates a sleep with a
 * synchronous send to the window. Arm, Pause and Stop steer it only through atomics and that
 * event, so Arm can also start it afresh after a Stop.
 */
#include "ui/player/real_timer.h"

#include <algorithm>
#include <chrono>

#include "platform/tick.h"
#include "platform/window/message_queue.h"
#include "ui/commands/controller_messages.h"

namespace orvo {

RealTimer::~RealTimer() {
    if (thread_) Stop();
}

void RealTimer::Start() {
    paused_ = false;
    wake_ = std::make_unique<platform::Event>(false, false);
    thread_ = std::make_unique<platform::Thread>();
    thread_->Start("orvo-tick", [this] { TickLoop(); });
    platform::Sleep(1);
}

void RealTimer::Arm(int interval_ms, platform::HWND window) {
    interval_ms_ = interval_ms;
    window_ = window;
    paused_ = false;
    // Must be cleared before Start, or a thread begun after an earlier Stop would leave TickLoop
    // at once.
    stop_ = false;
    if (!thread_) Start();
    wake_->Set();
}

void RealTimer::Pause() { paused_ = true; }

void RealTimer::Stop() {
    if (!thread_) return;
    stop_ = true;
    paused_ = true;
    wake_->Set();
    // The thread may be inside a send to this very thread: serve it until the
    // thread has seen the stop (at the latest after its current sleep).
    platform::MSG msg;
    while (thread_->Wait(5) == platform::WAIT_TIMEOUT) platform::PeekMessage(&msg, platform::PM_NOREMOVE);
    thread_->Join();
    thread_.reset();
    wake_.reset();
}

void RealTimer::TickLoop() {
    using Clock = std::chrono::steady_clock;
    while (!stop_) {
        wake_->Wait(platform::INFINITE);
        if (stop_) break;
        int next = interval_ms_;
        while (!paused_) {
            platform::Sleep(static_cast<uint32_t>(next));
            // Checked again because a pause may have come during the sleep.
            if (paused_) break;
            Clock::time_point before = Clock::now();
            platform::SendMessage(window_, WM_TIMER_TICK, 0, 0);
            auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
            // With an interval of 50, a send that took 20 ms leaves a sleep of 30; one that took
            // 70 leaves 0, not a negative number.
            next = std::max(0, interval_ms_ - static_cast<int>(took));
        }
    }
}

}  // namespace orvo
