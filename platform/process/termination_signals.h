// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a closed terminal)
// become a call on the UI thread, so the program can save and stop in order
// instead of dying where it stands.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class TerminationSignals {
public:
    // Catches the signals from now on (first thing in main: one that comes
    // before the UI exists is kept until Deliver).
    TerminationSignals();
    // Gives the signals back their previous handling.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // on_signal runs on the calling (UI) thread's event loop, once per signal
    // received, those already caught included. Needs the UI application.
    void Deliver(std::function<void()> on_signal);

    // in_handler runs in the signal handler itself, for every signal from
    // now on, before the UI thread hears of it: for what must happen even
    // when that thread is busy. Only async-signal-safe calls may be made.
    void AlsoInHandler(void (*in_handler)());

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
