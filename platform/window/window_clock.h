// The clock behind window timers and the tray's double-click test. It is the
// monotonic clock unless a ManualClock is installed: then time stands still
// until Advance moves it, which lets scripts and tests step through timers
// exactly, without sleeping.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

using WindowClockTime = std::chrono::steady_clock::time_point;

// The current time of the window clock.
WindowClockTime WindowClockNow();

// While it lives, the window clock is manual (one at a time; the first
// one's start is the real time it was made). Use it on the UI thread.
class ManualClock {
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Moves the time forward by ms on the calling thread: each of its window
    // timers that falls due on the way fires at its due time, in order, and
    // what it posts is handled before the clock goes on; at the end the
    // thread's queue is handled to rest.
    void Advance(uint32_t ms);
    // Milliseconds advanced since the clock was installed.
    uint64_t Elapsed() const;

    static bool Active();
};

// Handles the calling thread's sent and posted messages, and the timers due
// now, until none is left (bounded, so a message that posts itself cannot
// hang the caller). On the Qt thread Qt's own posted events run as well.
void SettleMessageQueue();

}  // namespace platform
