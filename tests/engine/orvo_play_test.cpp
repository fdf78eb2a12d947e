// orvo-play and `make run`'s script as a user runs them: on the PulseAudio
// null sink, on ALSA's null device, and with no sound device at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct ToolRun {
    int code = -1;
    std::string output;  // standard output and error together
};

ToolRun Execute(const std::string& command) {
    ToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// An environment with no sound server and an ALSA configuration without devices.
std::string NoDevice() {
    const std::string conf = orvo_test::TempDir("orvo_play_no_device") + "/asound.conf";
    orvo_test::WriteFileBytes(conf, "");
    return "env PULSE_SERVER=unix:/nonexistent/orvo-no-server ALSA_CONFIG_PATH=" + conf + " ";
}

// True when the lines appear in this order (others may come between).
bool InOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const auto& line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos) return false;
        at += line.size();
    }
    return true;
}

const std::string kTool = ORVO_PLAY_PATH;
const std::string kTone = orvo_test::MediaPath("l3_cbr128_44k_joint.mp3");

}  // namespace

TEST(OrvoPlay, ScriptOnTheSoundServer) {
    const ToolRun run = Execute(kTool + " --script \"play; sleep 1; pause; sleep 0.5; seek 2; play\" " + kTone);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(InOrder(run.output, {"callback: opened", "callback: playing", "callback: paused",
                                     "callback: playing", "callback: stopped", "state: 5 (stopped)"}))
        << run.output;
    EXPECT_NE(run.output.find("position: "), std::string::npos);
}

// The engine's running position line is for a terminal (here the one
// `script` gives the tool); into a pipe or a launcher's log it would only
// pile up, ten lines a second.
TEST(OrvoPlay, ThePositionLineGoesOnlyToATerminal) {
    const std::string command = kTool + " --device wave_out:null " + kTone;
    const ToolRun piped = Execute(command);
    EXPECT_EQ(piped.code, 0) << piped.output;
    EXPECT_NE(piped.output.find("callback: stopped"), std::string::npos) << piped.output;
    EXPECT_EQ(piped.output.find("time_pos"), std::string::npos) << piped.output;
    const ToolRun terminal = Execute("script -qec '" + command + "' /dev/null");
    EXPECT_EQ(terminal.code, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("time_pos : 2."), std::string::npos) << terminal.output;
}

TEST(OrvoPlay, NamedAlsaDevice) {
    // Needs no sound server.
    const ToolRun run = Execute("env PULSE_SERVER=unix:/nonexistent/orvo-no-server " + kTool +
                                " --device wave_out:null " + kTone);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(InOrder(run.output, {"callback: opened", "callback: playing", "callback: stopped"})) << run.output;
}

// The last line says how much sound the output accepted: the whole track,
// the part before a stop, or nothing.
TEST(OrvoPlay, LastLineSaysHowMuchWasPlayed) {
    struct Case {
        std::string arguments;
        std::string last_line;
    };
    // 116 frames of 1152 samples at 44.1 kHz: 3.03 s. ALSA's null device
    // takes everything at once; the sound server plays in real time, so a
    // stop after a second leaves most of the six seconds unplayed.
    const std::string null_device = "--device wave_out:null ";
    const Case cases[] = {
        {null_device + kTone, "played 3.03"},
        {"--script \"play; sleep 1; stop\" " + orvo_test::MediaPath("clock440_44k.mp3"), ""},
        {null_device + orvo_test::MediaPath("missing.mp3"), "played 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Execute(kTool + " " + c.arguments);
        std::string text = run.output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string last = text.substr(text.rfind('\n') + 1);
        if (!c.last_line.empty()) {
            EXPECT_EQ(last, c.last_line) << run.output;
            continue;
        }
        // Stopped partway: more than nothing, less than the whole six seconds.
        double seconds = -1;
        ASSERT_EQ(std::sscanf(last.c_str(), "played %lf", &seconds), 1) << run.output;
        EXPECT_GT(seconds, 0.5);
        EXPECT_LT(seconds, 6.0);
    }
}

TEST(OrvoPlay, NoDeviceFailsAtTheOutputStage) {
    const ToolRun run = Execute(NoDevice() + kTool + " " + kTone);
    EXPECT_EQ(run.code, 14) << run.output;
    EXPECT_NE(run.output.find("init output device failed!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("open failed at stage 4"), std::string::npos) << run.output;
}

// Without the windowed program, "make run" plays the demo track through
// orvo-play; with it, the script starts orvo (tests/app/orvo_program_test.py).
#ifndef ORVO_PROGRAM_BUILT
TEST(RunPlayer, PlaysTheDemoTrack) {
    const ToolRun run = Execute(std::string(ORVO_SOURCE_DIR) + "/scripts/run-player " + ORVO_BUILD_DIR);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("played 8."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("callback: stopped"), std::string::npos) << run.output;
}

TEST(RunPlayer, SaysSoWithoutASoundDevice) {
    const ToolRun run = Execute(NoDevice() + std::string(ORVO_SOURCE_DIR) + "/scripts/run-player " + ORVO_BUILD_DIR);
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.output.find("orvo: no sound device"), std::string::npos) << run.output;
}
#endif
