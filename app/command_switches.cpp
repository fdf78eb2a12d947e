#include "app/command_switches.h"

#include <strings.h>

#include "base/string_conversions.h"

namespace orvo {
namespace {

CommandSwitch SwitchOf(const char* arg) {
    if (arg[0] != '-' && arg[0] != '/') return CommandSwitch::kNone;
    struct Word {
        const char* word;
        CommandSwitch command_switch;
    };
    static const Word kWords[] = {
        {"UnregServer", CommandSwitch::kUnregServer}, {"RegServer", CommandSwitch::kRegServer},
        {"Automation", CommandSwitch::kAutomation},   {"Embedding", CommandSwitch::kAutomation},
        {"Startup", CommandSwitch::kStartup},
    };
    for (const Word& w : kWords) {
        if (strcasecmp(arg + 1, w.word) == 0) return w.command_switch;
    }
    return CommandSwitch::kNone;
}

}  // namespace

CommandLine ScanCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc < 2) return line;
    line.command_switch = SwitchOf(argv[argc - 1]);
    if (line.command_switch == CommandSwitch::kStartup) return line;
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    netbase::Utf8StringToWide(joined, &line.text);
    return line;
}

}  // namespace orvo
