// The position tick: a thread that, while armed, sends WM_TIMER_TICK to a
// window every interval, less the time the previous send took, so the period
// holds even when the receiving thread is slow.
#pragma once

#include <atomic>
#include <memory>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/window/messages.h"

namespace orvo {

class RealTimer {
public:
    RealTimer() = default;
    virtual ~RealTimer();
    RealTimer(const RealTimer&) = delete;
    RealTimer& operator=(const RealTimer&) = delete;

    // Ticks `window` every interval_ms from now on; starts the thread on first use.
    void Arm(int interval_ms, platform::HWND window);
    // Ticks stop after the current sleep; Arm resumes them.
    void Pause();
    // Ends the thread and waits for it. Messages sent to the calling thread
    // are handled meanwhile, so a tick being sent to it cannot hang the stop.
    void Stop();

private:
    void Start();
    void TickLoop();

    std::atomic<bool> paused_{true};
    std::atomic<bool> stop_{false};
    std::unique_ptr<platform::Thread> thread_;
    std::unique_ptr<platform::Event> wake_;
    std::atomic<int> interval_ms_{0};
    std::atomic<platform::HWND> window_{nullptr};
};

}  // namespace orvo
