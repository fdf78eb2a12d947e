/*
 * Keeps a log of player notifications that notifying threads append to and a test queries. Names
 * and thread ids sit in parallel vectors under one mutex, grown and cleared together. Each append
 * wakes the waiters, which recount the whole log, so an event that came before the wait began
 * still counts.
 */
#include "tests/engine/recording_callback.h"

#include <algorithm>
#include <chrono>

namespace engine_test {

void recording_callback::add(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
}

bool recording_callback::wait_for(const std::string& event, int times, int timeout_ms) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
        return std::count(events_.begin(), events_.end(), event) >= times;
    });
}

std::vector<std::string> recording_callback::events() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
}

std::vector<std::string> recording_callback::main_events() {
    std::vector<std::string> out;
    // Iterates over the copy that events() returns; holding lock_ around this call would deadlock,
    // since std::mutex is not recursive.
    for (auto& e : events())
        if (e != "buffering") out.push_back(e);
    return out;
}

int recording_callback::count(const std::string& event) {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}

void recording_callback::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    events_.clear();
    threads_.clear();
}

bool recording_callback::all_on_one_thread_other_than(std::thread::id caller) {
    std::lock_guard<std::mutex> hold(lock_);
    // An empty log passes, so this says nothing about whether notifications arrived.
    if (threads_.empty()) return true;
    for (auto id : threads_)
        if (id != threads_.front() || id == caller) return false;
    return true;
}

}  // namespace engine_test
