// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a closed terminal)
// become a call on the UI thread, so the program can save and stop in order
// instead of dying where it stands.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class TerminationSignals {
public:
    // Catches the signals from now on; on_signal runs on the calling (UI)
    // thread's event loop, once per signal received.
    explicit TerminationSignals(std::function<void()> on_signal);
    // Gives the signals back their previous handling.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
