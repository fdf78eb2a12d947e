/*
 * Keeps a queue of close functions, each with a deadline, and runs them on one worker thread that
 * starts with the first one queued. CloseLater adds an entry, KeepOpen takes it out by its number,
 * and CloseLingering moves the deadlines to now. One mutex guards the queue and its counters, and
 * a condition variable wakes the worker to look again. The close functions themselves run with the
 * mutex released.
 */
#include "platform/audio/lingering_close.h"

#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

class Closer {
public:
    // At exit: every waiting close runs now, and any close handed in later
    // (by a sound object destroyed after this) runs at once.
    void End() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        // quit_ is set by now, so Add can't start a thread any more and thread_ is stable without
        // the lock. Joining under the lock would hang, since Run needs it to finish.
        if (thread_.joinable()) thread_.join();
    }

    uint64_t Add(std::function<void()> close, uint32_t linger_ms) {
        std::unique_lock<std::mutex> hold(lock_);
        if (quit_) {
            hold.unlock();
            close();
            return 0;
        }
        // Ids start at 1, so the 0 returned above matches no entry if it is passed to Drop.
        const uint64_t id = ++last_id_;
        waiting_.push_back({id, std::move(close), Clock::now() + std::chrono::milliseconds(linger_ms)});
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        wake_.notify_all();
        return id;
    }

    // Finds nothing once Run has moved the entry out: a close that has begun is not called back.
    void Drop(uint64_t id) {
        std::lock_guard<std::mutex> hold(lock_);
        std::erase_if(waiting_, [id](const Waiting& w) { return w.id == id; });
    }

    void CloseAll() {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the deadlines move; the worker does the closing, so a caller that holds a stream's
        // lock, as Cork does, isn't kept waiting by a disconnect.
        for (Waiting& w : waiting_) w.due = Clock::now();
        wake_.notify_all();
    }

    int Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(waiting_.size()) + closing_;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        uint64_t id;
        std::function<void()> close;
        Clock::time_point due;
    };

    void Run() {
        pthread_setname_np(pthread_self(), "sound-linger");
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            std::vector<std::function<void()>> due;
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                if (quit_ || it->due <= now) {
                    due.push_back(std::move(it->close));
                    it = waiting_.erase(it);
                } else {
                    next = std::min(next, it->due);
                    ++it;
                }
            }
            if (!due.empty()) {
                // Disconnecting waits for the server: not under the lock.
                closing_ = static_cast<int>(due.size());
                hold.unlock();
                for (auto& close : due) close();
                hold.lock();
                closing_ = 0;
                // The lock was free meanwhile, so entries may have come or gone and a wake-up may
                // have found nobody waiting; the queue is read again before any sleep.
                continue;
            }
            // With quit_ set, this is reached only after a pass that found the queue empty, so
            // End's join returns with the queued closes done.
            if (quit_) return;
            if (next == Clock::time_point::max())
                wake_.wait(hold);
            else
                wake_.wait_until(hold, next);
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Waiting> waiting_;
    int closing_ = 0;
    uint64_t last_id_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

// Never destroyed: sound objects that are themselves static may close late
// in the exit, after an object of this file would have gone.
Closer& TheCloser() {
    static Closer* closer = [] {
        auto* made = new Closer;
        std::atexit([] { TheCloser().End(); });
        return made;
    }();
    return *closer;
}

}  // namespace

uint64_t CloseLater(std::function<void()> close, uint32_t linger_ms) {
    return TheCloser().Add(std::move(close), linger_ms);
}

void KeepOpen(uint64_t wait) { TheCloser().Drop(wait); }

void CloseLingering() { TheCloser().CloseAll(); }

int LingeringCount() { return TheCloser().Count(); }

}  // namespace platform
