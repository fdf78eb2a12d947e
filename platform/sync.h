// Waitable events and critical sections with the semantics the engine and the
// message layer expect of the Windows originals: auto-reset events release one
// waiter and clear themselves, manual-reset events stay set until reset, and a
// critical section may be entered again by the thread that holds it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_TIMEOUT = 258;

class Event {
public:
    Event(bool manual_reset, bool initially_set);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits up to timeout_ms (INFINITE for ever, 0 to poll). Returns
    // WAIT_OBJECT_0 when the event was set, WAIT_TIMEOUT otherwise. An
    // auto-reset event is cleared by the wait that consumes it.
    uint32_t Wait(uint32_t timeout_ms);
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    const bool manual_reset_;
    bool set_;
};

// Waits until any of the events is set; returns WAIT_OBJECT_0 + index of the
// first set event (auto-reset events are consumed), or WAIT_TIMEOUT.
uint32_t WaitForAnyEvent(Event* const* events, int count, uint32_t timeout_ms);

class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    // Lets std::lock_guard and std::unique_lock hold one.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex mutex_;
};

class CritScope {
public:
    explicit CritScope(CriticalSection* cs) : cs_(cs) { cs_->Enter(); }
    ~CritScope() { cs_->Leave(); }
    CritScope(const CritScope&) = delete;
    CritScope& operator=(const CritScope&) = delete;

private:
    CriticalSection* cs_;
};

}  // namespace platform
