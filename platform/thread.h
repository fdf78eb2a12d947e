// A named thread with an owner that joins it. There is no way to kill a
// thread: its body must watch for a stop request and return. Wait() lets the
// owner keep a time-out; a thread that overstays can then be detached.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/sync.h"

namespace platform {

class Thread {
public:
    Thread() = default;
    ~Thread();  // joins a thread that is still running
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread named `name` (at most 15 bytes are kept).
    // Returns false when a thread is already running.
    bool Start(const std::string& name, std::function<void()> body);

    // Waits up to timeout_ms for the body to return; WAIT_OBJECT_0 or WAIT_TIMEOUT.
    uint32_t Wait(uint32_t timeout_ms);
    void Join();
    // Gives up on a thread that overstayed its time-out: it goes on alone.
    void Detach();

    bool Running() const;
    bool IsCurrent() const;

private:
    std::thread thread_;
    std::shared_ptr<Event> finished_;
};

// Names the calling thread.
void SetCurrentThreadName(const std::string& name);

}  // namespace platform
