/*
 * Blocks and releases threads through a flag kept under a mutex, with a condition variable to
 * announce its changes. Set raises the flag and wakes waiters, and Wait lowers it again in
 * auto-reset mode. WaitForAnyEvent holds no lock of its own: it polls each event through Wait(0).
 */
#include "platform/sync.h"

#include <chrono>
#include <thread>

namespace platform {

Event::Event(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), set_(initially_set) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = true;
    }
    if (manual_reset_)
        cond_.notify_all();
    else
        cond_.notify_one();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

uint32_t Event::Wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Tested before sleeping and after each wake-up, so an earlier Set is not missed and a
    // spurious wake-up does not end the wait.
    auto ready = [this] { return set_; };
    if (timeout_ms == INFINITE) {
        cond_.wait(lock, ready);
    } else if (!cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
        return WAIT_TIMEOUT;
    }
    if (!manual_reset_) set_ = false;
    return WAIT_OBJECT_0;
}

uint32_t WaitForAnyEvent(Event* const* events, int count, uint32_t timeout_ms) {
    // Few callers wait on several events and none of them is on a hot path,
    // so a short polling step keeps the events themselves simple.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        for (int i = 0; i < count; ++i) {
            // The lowest set index wins and later events stay untouched: with events 1 and 2 set,
            // the result is WAIT_OBJECT_0 + 1.
            if (events[i]->Wait(0) == WAIT_OBJECT_0) return WAIT_OBJECT_0 + static_cast<uint32_t>(i);
        }
        if (timeout_ms != INFINITE && clock::now() >= deadline) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform
