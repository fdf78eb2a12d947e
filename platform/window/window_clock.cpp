#include "platform/window/window_clock.h"

#include <atomic>
#include <mutex>

#include "platform/window/queue_state.h"

namespace platform {
namespace {

struct ManualTime {
    std::mutex mutex;
    bool active = false;
    WindowClockTime start;
    WindowClockTime now;
};

ManualTime& Manual() {
    static ManualTime* manual = new ManualTime;  // read by every thread's timers
    return *manual;
}

std::atomic<bool> g_manual{false};

void SetManualNow(WindowClockTime now) {
    std::lock_guard lock(Manual().mutex);
    Manual().now = now;
}

}  // namespace

WindowClockTime WindowClockNow() {
    if (!g_manual.load(std::memory_order_acquire)) return std::chrono::steady_clock::now();
    std::lock_guard lock(Manual().mutex);
    return Manual().now;
}

ManualClock::ManualClock() {
    {
        std::lock_guard lock(Manual().mutex);
        Manual().start = Manual().now = std::chrono::steady_clock::now();
        Manual().active = true;
    }
    g_manual = true;
}

ManualClock::~ManualClock() {
    g_manual = false;
    std::lock_guard lock(Manual().mutex);
    Manual().active = false;
}

bool ManualClock::Active() { return g_manual.load(); }

uint64_t ManualClock::Elapsed() const {
    std::lock_guard lock(Manual().mutex);
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Manual().now - Manual().start).count());
}

void ManualClock::Advance(uint32_t ms) {
    const WindowClockTime target = WindowClockNow() + std::chrono::milliseconds(ms);
    detail::ThreadQueue& queue = detail::CurrentQueue();
    SettleMessageQueue();
    // One timer's turn at a time: what a timer sets or posts may change which
    // timer is next.
    for (;;) {
        std::optional<WindowClockTime> due = queue.NextTimerDue();
        if (!due || *due > target) break;
        if (*due > WindowClockNow()) SetManualNow(*due);
        SettleMessageQueue();
        // A timer that did not fire (its thread's loop is not ours) ends the walk.
        std::optional<WindowClockTime> after = queue.NextTimerDue();
        if (after && *after <= *due) break;
    }
    SetManualNow(target);
    SettleMessageQueue();
}

}  // namespace platform
