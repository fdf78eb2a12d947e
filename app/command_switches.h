// The program's command line: the switch words and the text handed to the
// controller (or to the running instance).
#pragma once

#include <string>

namespace orvo {

enum class CommandSwitch { kNone, kRegServer, kUnregServer, kAutomation, kStartup };

struct CommandLine {
    CommandSwitch command_switch = CommandSwitch::kNone;
    // The arguments joined by single spaces; empty when "Startup" was given.
    std::wstring text;
};

// Only the last argument can be a switch, and only when it is "-Word" or
// "/Word" as a whole (any case): every absolute path starts with "/", so
// "/music/Startup" or "a-b.mp3" stay media paths. "Automation" and
// "Embedding" both select automation mode.
CommandLine ScanCommandLine(int argc, const char* const* argv);

}  // namespace orvo
