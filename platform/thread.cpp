/*
 * Runs a body on a std::thread and signals its return through a shared manual-reset event. Start
 * makes a fresh event for each run, Wait and Running read it, and Join or the destructor reclaims
 * the thread.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace platform {

void SetCurrentThreadName(const std::string& name) {
    // Linux refuses a name longer than 15 bytes plus the terminator, so it is cut first.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

Thread::~Thread() {
    if (thread_.joinable()) thread_.join();
}

bool Thread::Start(const std::string& name, std::function<void()> body) {
    if (thread_.joinable()) {
        // A returned body still leaves its thread joinable, and assigning over a joinable
        // std::thread terminates the program.
        if (finished_ && finished_->IsSet())
            thread_.join();
        else
            return false;
    }
    finished_ = std::make_shared<Event>(true, false);
    // The thread holds its own reference to the event so that Detach() is safe.
    thread_ = std::thread([name, body = std::move(body), finished = finished_] {
        SetCurrentThreadName(name);
        body();
        finished->Set();
    });
    return true;
}

uint32_t Thread::Wait(uint32_t timeout_ms) {
    if (!finished_) return WAIT_OBJECT_0;
    return finished_->Wait(timeout_ms);
}

void Thread::Join() {
    if (thread_.joinable()) thread_.join();
}

void Thread::Detach() {
    if (thread_.joinable()) thread_.detach();
}

bool Thread::Running() const { return thread_.joinable() && finished_ && !finished_->IsSet(); }

bool Thread::IsCurrent() const { return thread_.joinable() && thread_.get_id() == std::this_thread::get_id(); }

}  // namespace platform
