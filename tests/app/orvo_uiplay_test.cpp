// orvo-uiplay run as a program on real MPEG files and ALSA's null device.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Runs the orvo-uiplay binary through a shell and checks its exit status and the event lines it
// prints. RunTool collects the whole output, strips the running position text and keeps the
// recognised lines in order. The tests compare that list exactly, so an extra, lost or reordered
// event fails them.
struct ToolRun {
    // Stays -1 when popen fails; WIFEXITED is false for that value, so the tests' assertion stops
    // them.
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the tool and returns its own stdout lines, without the engine's
// diagnostics that share the stream.
ToolRun RunTool(const std::string& args) {
    ToolRun run;
    FILE* pipe = popen((std::string(ORVO_UIPLAY_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!pipe) return run;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    run.status = pclose(pipe);
    // Must come before the split: the full-line match below would reject "time_pos : 1.2" and
    // backspaces glued to the front of "state 3 10".
    out = std::regex_replace(out, std::regex("time_pos : [0-9.]+|\\x08"), "");
    const std::regex ours("open -?[0-9]+ .*|state [0-9]+ [0-9]+|error .*|position [0-9.]+");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, ours)) run.lines.push_back(line);
    return run;
}

}  // namespace

TEST(OrvoUiplay, PlaysTheListInOrderSkippingAMissingFileAndExits) {
    const std::string a = orvo_test::MediaPath("l3_cbr64_44k_mono.mp3");
    const std::string c = orvo_test::MediaPath("l3_cbr128_44k_joint.mp3");
    ToolRun run = RunTool("--device wave_out:null --order 3 " + a + " /nonexistent/b.mp3 " + c);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // In each state line the second number is the state just left: 0 to 10, 3, 1 and back to 0.
    // The missing file, index 1, yields an error but no open line.
    EXPECT_EQ(run.lines, (std::vector<std::string>{"open 0 " + a, "state 10 0", "state 3 10", "state 1 3",
                                                    "state 0 1", "error 0 File not found.", "open 2 " + c,
                                                    "state 10 0", "state 3 10", "state 1 3", "state 0 1"}));
}

TEST(OrvoUiplay, RepeatOneGivesUpOnAFileThatFailsAndBadArgumentsAreRefused) {
    ToolRun run = RunTool("--device wave_out:null --order 1 /nonexistent/a.mp3 " +
                      orvo_test::MediaPath("l3_cbr64_44k_mono.mp3"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"error 0 File not found."}));

    // The empty string runs the tool with no arguments at all.
    for (const char* bad : {"", "--order 9 x.mp3", "--order -1 x.mp3", "--volume 3 x.mp3"}) {
        ToolRun refused = RunTool(bad);
        ASSERT_TRUE(WIFEXITED(refused.status)) << bad;
        EXPECT_EQ(WEXITSTATUS(refused.status), 2) << bad;
    }
}
