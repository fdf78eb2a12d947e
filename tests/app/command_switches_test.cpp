// The command line: which arguments are switches and what text goes on.
#include "app/command_switches.h"

#include <gtest/gtest.h>

#include <filesystem>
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
        {{"-Startupx"}, CommandSwitch::kNone, L"/work/-Startupx"},
        {{"--Startup"}, CommandSwitch::kNone, L"/work/--Startup"},
        // A switch before the end of the line is not one.
        {{"-Startup", "/music/a.mp3"}, CommandSwitch::kNone, L"/work/-Startup /music/a.mp3"},
        // Several words are one text, joined by single spaces.
        {{"\"/music/my", "song.mp3\""}, CommandSwitch::kNone, L"\"/music/my song.mp3\""},
        {{"/音乐/歌.mp3"}, CommandSwitch::kNone, L"/音乐/歌.mp3"},
        // Relative paths are resolved against the starting folder, whatever
        // their bytes; URLs stay as they are.
        {{"song one.mp3"}, CommandSwitch::kNone, L"/work/song one.mp3"},
        {{"song", "one.mp3"}, CommandSwitch::kNone, L"/work/song one.mp3"},
        {{"\"sub/a.mp3\""}, CommandSwitch::kNone, L"/work/sub/a.mp3"},
        {{"../up/./b.mp3"}, CommandSwitch::kNone, L"/up/b.mp3"},
        {{"歌/\xB3\xBF\xB9\xE2.mp3"}, CommandSwitch::kNone, L"/work/歌/\xDCB3\xDCBF\xDCB9\xDCE2.mp3"},
        {{"caf\xE9.mp3"}, CommandSwitch::kNone, L"/work/caf\xDCE9.mp3"},
        {{"http://radio.example/live"}, CommandSwitch::kNone, L"http://radio.example/live"},
        {{"file:///music/a.mp3"}, CommandSwitch::kNone, L"file:///music/a.mp3"},
        {{"a.mp3", "-Embedding"}, CommandSwitch::kAutomation, L"a.mp3 -Embedding"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"orvo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto line = ScanCommandLine(static_cast<int>(argv.size()), argv.data(), "/work");
        EXPECT_EQ(line.command_switch, c.command_switch) << c.text;
        EXPECT_EQ(line.text, c.text);
    }
}

// Without a folder given, the process's own working folder counts.
TEST(CommandSwitches, RelativePathsFollowTheWorkingFolder) {
    const char* argv[] = {"orvo", "a.mp3"};
    const auto line = ScanCommandLine(2, argv);
    EXPECT_EQ(line.text, std::filesystem::current_path().wstring() + L"/a.mp3");
}
