/*
 * Counts the module's locks, flags activity and runs the thread that notices an idle server. Both
 * values are process-wide atomics, so Lock, Unlock and NoteActivity need no mutex; the monitor's
 * mutex and condition variable only carry Stop's request to its sleeping thread.
 */
#include "platform/com/module.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

namespace platform {

namespace {
std::atomic<int32_t> lock_count{0};
std::atomic<bool> activity{false};
}  // namespace

int32_t ComModule::Lock() {
    activity = true;
    return ++lock_count;
}
int32_t ComModule::Unlock() {
    activity = true;
    return --lock_count;
}
int32_t ComModule::GetLockCount() { return lock_count.load(); }
void ComModule::NoteActivity() { activity = true; }

struct ServerMonitor::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    Thread thread;
};

ServerMonitor::ServerMonitor() : impl_(std::make_unique<Impl>()) {}
ServerMonitor::~ServerMonitor() { Stop(); }

void ServerMonitor::Start(uint32_t period_ms, std::function<void()> on_idle) {
    Stop();
    impl_->stop = false;
    // The start counts as activity: a server nobody calls still ends.
    activity = true;
    Impl* impl = impl_.get();
    impl_->thread.Start("orvo-monitor", [impl, period_ms, on_idle = std::move(on_idle)] {
        std::unique_lock lock(impl->mutex);
        for (;;) {
            if (impl->wake.wait_for(lock, std::chrono::milliseconds(period_ms), [impl] { return impl->stop; }))
                return;
            // Reads and clears the flag in one step: with a 5000 ms period and a last call at 2 s,
            // the wake at 5 s continues and the one at 10 s may end.
            if (activity.exchange(false)) continue;
            if (lock_count.load() == 0) {
                on_idle();
                return;
            }
        }
    });
}

void ServerMonitor::Stop() {
    {
        // Set under the mutex, so the thread cannot miss it between testing and sleeping.
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.Running()) impl_->thread.Join();
}

}  // namespace platform
