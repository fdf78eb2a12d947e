// The lock count of the process's server module: every living service object
// holds one lock, so the automation-mode shutdown monitor sees it as activity.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class ComModule {
public:
    // Each returns the count after the change.
    static int32_t Lock();
    static int32_t Unlock();
    static int32_t GetLockCount();
    // A client call: keeps the monitor from ending the server for one more period.
    static void NoteActivity();
};

// The server's shut-down monitor: a thread that, once the lock count is 0
// and a whole period passed without activity (locks taken or released, client
// calls, the start itself), calls on_idle once and ends.
class ServerMonitor {
public:
    ServerMonitor();
    ~ServerMonitor();  // Stop()
    ServerMonitor(const ServerMonitor&) = delete;
    ServerMonitor& operator=(const ServerMonitor&) = delete;

    void Start(uint32_t period_ms, std::function<void()> on_idle);
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
