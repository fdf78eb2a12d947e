// The program's automation object on the D-Bus session bus: a bus name, one
// object with one interface of read-only text properties, and the service
// file through which the bus starts the program when a client calls it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

struct AutomationClass {
    std::string bus_name;     // "orvo.Application"
    std::string object_path;  // "/orvo/Application"
    std::string interface;    // "orvo.IApplication"
    std::map<std::string, std::string> properties;
};

class AutomationServer {
public:
    AutomationServer();
    ~AutomationServer();  // Stop()
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // Exports the object and claims the name on the calling (UI) thread's
    // event loop; on_call runs there for every call. False without a session
    // bus or when the name is taken.
    bool Start(const AutomationClass& automation_class, std::function<void()> on_call);
    // Gives the name up: later calls are refused by the bus.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes $XDG_DATA_HOME/dbus-1/services/NAME.service, which starts
// `program` with `argument` on a call, and the interface's description
// beside it in dbus-1/interfaces/INTERFACE.xml. False when they cannot be written.
bool RegisterAutomationClass(const AutomationClass& automation_class, const std::string& program,
                             const std::string& argument);
// Removes both files; true when neither is left.
bool UnregisterAutomationClass(const AutomationClass& automation_class);

}  // namespace platform
