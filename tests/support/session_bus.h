// A private D-Bus session bus for the tests that talk over one: its own
// dbus-daemon, announced through DBUS_SESSION_BUS_ADDRESS, stopped by its pid.
#pragma once

#include <string>
#include <sys/types.h>

namespace orvo_test {

class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus() { Stop(); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False when no daemon could be started. Sets DBUS_SESSION_BUS_ADDRESS.
    bool Start();
    void Stop();
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = 0;
    std::string address_;
};

}  // namespace orvo_test
