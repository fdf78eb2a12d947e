// The program's command line: the switch words and the text handed to the
// controller (or to the running instance).
#pragma once

#include <string>

namespace orvo {

enum class CommandSwitch { kNone, kRegServer, kUnregServer, kAutomation, kStartup };

struct CommandLine {
    CommandSwitch command_switch = CommandSwitch::kNone;
    // The arguments joined by single spaces; empty when "Startup" was given.
    // Without a switch, a text that is no URL is an absolute path: one typed
    // relative to the working folder is resolved there, since the running
    // instance it may be handed to works elsewhere.
    std::wstring text;
};

// Only the last argument can be a switch, and only when it is "-Word" or
// "/Word" as a whole (any case): every absolute path starts with "/", so
// "/music/Startup" or "a-b.mp3" stay media paths. "Automation" and
// "Embedding" both select automation mode. Relative paths are resolved
// against working_folder, by default the process's own; a path's bytes are
// kept whether or not they are UTF-8 (netbase::Utf8ToWide).
CommandLine ScanCommandLine(int argc, const char* const* argv, const std::string& working_folder = {});

}  // namespace orvo
