// The main play-control window on Qt's offscreen platform, with the default
// theme, the real settings store, media library and UI player (on ALSA's null
// device, or the test sound server where the file must play in real time),
// and a controller that records commands and carries out play, pause and stop
// (orvo-mainwin).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Points of the default theme's controls (client coordinates).
constexpr const char* kPlay = "66 125";  // play and pause share the place
constexpr const char* kMute = "283 125";

std::string RunWindow(const std::string& script, const std::string& device = "wave_out:null") {
    const std::string cmd = "QT_QPA_PLATFORM=offscreen HOME=/nonexistent " + std::string(ORVO_MAINWIN_PATH) +
                            " --device " + device + " --script '" + script + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) {
        EXPECT_EQ(pclose(pipe), 0) << cmd;
    }
    return out;
}

// The lines the window printed, in order, each expected after the previous.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << out;
        at = found + line.size();
    }
}

TEST(MainWindow, ButtonsSendTheirCommands) {
    // Closed: stop is disabled and sends nothing; play sends play; once
    // playing, the same place is the pause button.
    const std::string out = RunWindow(std::string("click 30 125; click 102 125; click 132 125; click 160 125; ") +
                                      "click 304 14; click " + kPlay + "; notify 3 10; click " + kPlay);
    ExpectInOrder(out, {"command 32811\n", "command 32812\n", "command 32813\n", "command 51063\n",
                        "command 32806\n", "command 32807\n"});
    EXPECT_EQ(out.find("command 32808"), std::string::npos) << out;
}

TEST(MainWindow, MuteStoresTheSettingTurnsTheFacesAndLocksTheVolume) {
    const std::string out = RunWindow(std::string("click ") + kMute + "; show; setting p.mute; click " + kMute +
                                      "; show; setting p.mute");
    ExpectInOrder(out, {"command 32848\n", "shape 15 visible on alternate\n", "slider 25 0 100 50 off\n",
                        "setting p.mute 1\n", "command 32848\n", "shape 15 visible on\n", "slider 25 0 100 50 on\n",
                        "setting p.mute 0\n"});
}

TEST(MainWindow, PlayStatesSetButtonsAndTexts) {
    struct Case {
        const char* script;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"notify 3 10; show",
         {"label 23 状态: 播放\n", "slider 20 0 1000 24 on\n", "shape 10 hidden off\n", "shape 11 visible on\n",
          "shape 12 visible on\n"}},
        {"notify 3 10; notify 2 3; show", {"label 23 状态: 暂停\n", "shape 10 visible on\n", "shape 11 hidden off\n"}},
        // Buffering leaves the text to the ticks, which add the percentage,
        // until another state arrives.
        {"notify 3 10; notify 6 3; show; position 0 0; show; notify 3 6; position 0 0; show",
         {"label 23 状态: 播放\n", "label 23 状态: 缓冲 0%\n", "label 23 状态: 播放\n"}},
        {"notify 3 10; notify 1 3; show",
         {"caption 音乐Orvo\n", "led 21 00:00\n", "label 24 音乐Orvo\n", "label 23 状态: 停止\n",
          "slider 20 0 1000 0 off\n", "shape 10 visible on\n", "shape 11 hidden off\n", "shape 12 visible off\n"}},
        {"notify 3 10; notify 0 3; show", {"label 23 状态: \n", "slider 20 0 1000 24 off\n", "shape 12 visible off\n"}},
        {"notify 10 0; show", {"label 23 状态: 就绪\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ExpectInOrder(RunWindow(c.script), c.shown);
    }
}

TEST(MainWindow, TheTimeMovesByWholeSeconds) {
    const std::string out = RunWindow("position 0 0.6; show; position 0.6 1.0; show; position 1.0 1.6; show");
    ExpectInOrder(out, {"led 21 00:00\n", "led 21 00:01\n", "slider 20 0 1000 1 ", "led 21 00:01\n"});
}

TEST(MainWindow, ASecondInstancesFileIsAppendedAndPlayed) {
    const std::string file = orvo_test::MediaPath("l3_id3v1.mp3");
    // Quotes around the path are stripped once; an empty text is left alone.
    // The test sound server plays in real time, so the file still plays when
    // the window is shown; ALSA's null device would run through it at once.
    const std::string out = RunWindow("copydata \"" + file + "\"; until 3 30000; show; copydata", "direct_sound");
    ExpectInOrder(out, {"copydata 0\n", "state 3", "caption Orvo Tests - Tone 440 - 音乐Orvo\n",
                        "label 24 Tone 440\n", "label 22 双声道\n", "slider 20 0 3 ", "copydata 1\n"});
}

TEST(MainWindow, PlayAfterPauseRunsOnOnEachOutput) {
    // Both outputs on the test sound server, which plays in real time
    // ("wave_out" through ALSA's PulseAudio plugin); a minute of sound.
    const std::string clock = orvo_test::ReadFileBytes(orvo_test::MediaPath("clock440_44k.mp3"));
    std::string minute;
    for (int i = 0; i < 10; ++i) minute += clock;
    const std::string file = orvo_test::TempDir("main_window_pause") + "/long.mp3";
    orvo_test::WriteFileBytes(file, minute);
    for (const char* device : {"direct_sound", "wave_out:pulse"}) {
        SCOPED_TRACE(device);
        // Played, paused for a second as a listener would and played again
        // with the one play/pause button; a second of sound takes a second,
        // the bounds only keep a hung run short.
        const std::string out = RunWindow("copydata \"" + file + "\"; until 3 30000; ahead 1; click " + kPlay +
                                              "; until 2; wait 1000; click " + kPlay + "; until 3; ahead 1; show",
                                          device);
        ExpectInOrder(out, {"copydata 0\n", "state 3\n", "ahead 1\n", "command 32807\n", "state 2\n",
                            "command 32806\n", "state 3\n", "ahead 1\n", "label 23 状态: 播放\n"});
    }
}

TEST(MainWindow, ThePlaceIsSavedAndRestored) {
    // Dragged by the background of its title area, then made again.
    const std::string out = RunWindow("at; down 200 20; move 240 60; up 240 60; at; reopen; at; setting ui.place-control");
    ExpectInOrder(out, {"at 200 120 560 270\n", "at 240 160 600 310\n", "at 240 160 600 310\n",
                        "setting ui.place-control 240 160 600 310\n"});
}

}  // namespace
