// CApplication: the automation class "orvo.Application" the program serves on
// the session bus in both modes, with one read-only property, its version.
#pragma once

#include "platform/dbus/automation_server.h"

namespace orvo {

class CApplication {
public:
    static constexpr char kVersion[] = "1.45";
    static platform::AutomationClass Class() {
        return {"orvo.Application", "/orvo/Application", "orvo.IApplication", {{"version", kVersion}}};
    }
};

}  // namespace orvo
