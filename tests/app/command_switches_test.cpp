// The command line: which arguments are switches and what text goes on.
#include "app/command_switches.h"

#include <gtest/gtest.h>

#include <vector>

using orvo::CommandSwitch;
using orvo::ScanCommandLine;

TEST(CommandSwitches, Table) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        CommandSwitch command_switch;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{}, CommandSwitch::kNone, L""},
        {{"/music/a.mp3"}, CommandSwitch::kNone, L"/music/a.mp3"},
        {{"-Startup"}, CommandSwitch::kStartup, L""},
        {{"/STARTUP"}, CommandSwitch::kStartup, L""},
        {{"/music/a.mp3", "-startup"}, CommandSwitch::kStartup, L""},
        {{"-Embedding"}, CommandSwitch::kAutomation, L"-Embedding"},
        {{"/automation"}, CommandSwitch::kAutomation, L"/automation"},
        {{"-RegServer"}, CommandSwitch::kRegServer, L"-RegServer"},
        {{"/UnRegServer"}, CommandSwitch::kUnregServer, L"/UnRegServer"},
        // Paths that merely end in a switch word, or hold a dash, are media.
        {{"/tmp/RegServer"}, CommandSwitch::kNone, L"/tmp/RegServer"},
        {{"/music/a-b.mp3"}, CommandSwitch::kNone, L"/music/a-b.mp3"},
        {{"/Startup/"}, CommandSwitch::kNone, L"/Startup/"},
        {{"-Startupx"}, CommandSwitch::kNone, L"-Startupx"},
        {{"--Startup"}, CommandSwitch::kNone, L"--Startup"},
        // A switch before the end of the line is not one.
        {{"-Startup", "/music/a.mp3"}, CommandSwitch::kNone, L"-Startup /music/a.mp3"},
        // Several words are one text, joined by single spaces.
        {{"\"/music/my", "song.mp3\""}, CommandSwitch::kNone, L"\"/music/my song.mp3\""},
        {{"/音乐/歌.mp3"}, CommandSwitch::kNone, L"/音乐/歌.mp3"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"orvo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto line = ScanCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.command_switch, c.command_switch) << c.text;
        EXPECT_EQ(line.text, c.text);
    }
}
