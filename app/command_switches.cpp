/*
 * Turns argv into a switch and one text. ScanCommandLine tests the last argument with SwitchOf,
 * joins all arguments, and sends the joined text through Resolved only when no switch was found.
 * Nothing is kept between calls.
 */
#include "app/command_switches.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "base/string_conversions.h"
#include "core/handed_path.h"
#include "core/media_paths.h"

namespace orvo {
namespace {

CommandSwitch SwitchOf(const char* arg) {
    // An empty argument has its terminating zero here, so it counts as no switch.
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

// The text as an absolute path, outer quotes dropped; URLs, absolute paths
// and an empty text stay as they are.
std::wstring Resolved(const std::wstring& text, const std::string& working_folder) {
    const std::wstring bare = StripOuterQuotes(text);
    if (bare.empty() || bare.front() == L'/' || HasUrlScheme(bare)) return text;
    std::error_code error;
    const std::filesystem::path folder =
        working_folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(working_folder);
    // current_path reports failure through error instead of throwing; the text then stays
    // relative.
    if (error || folder.empty()) return text;
    // Purely lexical, so the file need not exist: "../a.mp3" in "/home/u" gives "/home/a.mp3".
    return netbase::Utf8ToWide((folder / netbase::WideToUtf8(bare)).lexically_normal().string());
}

}  // namespace

CommandLine ScanCommandLine(int argc, const char* const* argv, const std::string& working_folder) {
    CommandLine line;
    if (argc < 2) return line;
    line.command_switch = SwitchOf(argv[argc - 1]);
    if (line.command_switch == CommandSwitch::kStartup) return line;
    std::string joined;
    // A path split at its spaces is whole again: "my" and "song.mp3" give "my song.mp3". A switch
    // word is joined in too.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    line.text = netbase::Utf8ToWide(joined);
    if (line.command_switch == CommandSwitch::kNone) line.text = Resolved(line.text, working_folder);
    return line;
}

}  // namespace orvo
