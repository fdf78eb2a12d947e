// The equalizer window through orvo-window on Qt's offscreen platform, over
// the scripted player's equalizer (kept as the player service keeps it), and
// the main window opening and closing it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

using namespace orvo_test;

namespace {

std::string EqBandLine(int band, int gain) {
    return "player SetEQBand " + std::to_string(band) + " " + std::to_string(gain);
}

// The eleven sends from the preamplifier (band -1) to band 9.
std::vector<std::string> AllBands(const std::vector<int>& gains) {
    std::vector<std::string> lines;
    for (int band = -1; band <= 9; ++band) lines.push_back(EqBandLine(band, gains[static_cast<size_t>(band + 1)]));
    return lines;
}

TEST(EqWindow, SliderEndsSetTheBandToPlusOrMinusTwelveWhileTrackingAndOnRelease) {
    struct Case {
        int slider, dy;
        int band, gain;
    } cases[] = {
        {15, -200, 4, 12},   // the top end is +12 dB
        {15, 200, 4, -12},
        {10, -200, -1, 12},  // the preamplifier
        {20, 200, 9, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        const ToolRun run = Window("eq", "drag " + std::to_string(c.slider) + " 0 " + std::to_string(c.dy) + "; gains");
        ASSERT_EQ(run.code, 0) << run.out;
        const std::vector<std::string> sends = Lines(run.out, "player SetEQBand");
        // Every move of the thumb is sent, not only the release.
        ASSERT_GE(sends.size(), 3u) << run.out;
        for (const std::string& s : sends)
            EXPECT_EQ(s.rfind("player SetEQBand " + std::to_string(c.band) + " ", 0), 0u) << s;
        EXPECT_EQ(sends.back(), EqBandLine(c.band, c.gain));
        EXPECT_EQ(Lines(run.out, "player EnableEQ").size(), 0u) << "moving a slider never switches it";
        std::vector<int> gains(11, 0);
        gains[static_cast<size_t>(c.band + 1)] = c.gain;
        std::string expected = "gains";
        for (int g : gains) expected += " " + std::to_string(g);
        EXPECT_EQ(Lines(run.out, "gains").back(), expected + " off");
    }
}

TEST(EqWindow, OpensShowingThePlayersGainsAndStateWithGainsReadingZeroWhileItIsOff) {
    struct Case {
        const char* options;
        int pos13;  // slider 13 is band 2; a gain shows negated
        const char* state;
    } cases[] = {
        {"--eq 2:6 --eq-on", -6, " on"},
        {"--eq 2:6", 0, " off"},
        {"--eq 2:-12 --eq-on", 12, " on"},
        {"--no-player --eq 2:6 --eq-on", 0, " off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ToolRun run = Window(std::string("eq ") + c.options, "shapes; gains");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_NE(ShapeLine(run.out, 13).find("range -12 12 pos " + std::to_string(c.pos13)), std::string::npos)
            << run.out;
        EXPECT_NE(ShapeLine(run.out, 12).find("range -12 12 pos 0"), std::string::npos) << run.out;
        // The window takes the player's state: its first press is heard.
        EXPECT_NE(Lines(run.out, "gains").back().find(c.state), std::string::npos);
    }
}

TEST(EqWindow, OnOffResendsTheElevenGainsWhenSwitchingOnAndResetSendsZerosAndKeepsTheState) {
    ToolRun run = Window("eq --eq 3:5 --eq -1:2", "click 51; click 51; gains");
    ASSERT_EQ(run.code, 0) << run.out;
    // Off: the window reads zeros, and switching on sends what it shows.
    std::vector<std::string> expected = {"player EnableEQ 1"};
    for (const std::string& line : AllBands(std::vector<int>(11, 0))) expected.push_back(line);
    expected.push_back("player EnableEQ 0");
    ExpectInOrder(run.out, expected);
    EXPECT_EQ(Lines(run.out, "player SetEQBand").size(), 11u) << "switching off sends nothing more";
    EXPECT_EQ(Lines(run.out, "gains").back(), "gains 0 0 0 0 0 0 0 0 0 0 0 off");

    // On: the first press switches off, the second on again with the gains.
    run = Window("eq --eq 3:5 --eq-on --eq -1:2", "click 51; click 51; gains");
    ASSERT_EQ(run.code, 0) << run.out;
    expected = {"player EnableEQ 0", "player EnableEQ 1"};
    for (const std::string& line : AllBands({2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0})) expected.push_back(line);
    ExpectInOrder(run.out, expected);
    EXPECT_EQ(Lines(run.out, "player SetEQBand").size(), 11u);
    EXPECT_EQ(Lines(run.out, "gains").back(), "gains 2 0 0 0 5 0 0 0 0 0 0 on");

    run = Window("eq --eq 3:5 --eq-on", "click 52; gains; shapes");
    ASSERT_EQ(run.code, 0) << run.out;
    ExpectInOrder(run.out, AllBands(std::vector<int>(11, 0)));
    EXPECT_EQ(Lines(run.out, "player EnableEQ").size(), 0u);
    EXPECT_EQ(Lines(run.out, "gains").back(), "gains 0 0 0 0 0 0 0 0 0 0 0 on");
    EXPECT_NE(ShapeLine(run.out, 14).find("pos 0"), std::string::npos);
}

// The on/off button keeps its pressed face while the equalizer is on, with
// the mouse on it or not, and a window closed and opened again shows (and
// keeps) the player's state: its first press switches off.
TEST(EqWindow, TheOnOffButtonShowsTheStateAlsoAfterTheWindowIsOpenedAgain) {
    const std::string dir = TempDir("eq-window-faces");
    const std::string face = "pixel 184 17";  // on the face of 51, clear of its caption
    const ToolRun run = Window("eq", face + "; png " + dir + "/eq-off.png; click 51; " + face + "; png " + dir +
                                         "/eq-on.png; reopen; gains; " + face + "; png " + dir +
                                         "/eq-on-reopened.png; click 51; reopen; gains; " + face + "; png " + dir +
                                         "/eq-off-reopened.png");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> faces = Lines(run.out, "pixel");
    ASSERT_EQ(faces.size(), 4u) << run.out;
    EXPECT_NE(faces[0], faces[1]) << "on looks unlike off";
    EXPECT_EQ(faces[1], faces[2]) << "on, with and without the mouse on it";
    EXPECT_EQ(faces[3], faces[0]) << "off again";
    EXPECT_EQ(Lines(run.out, "gains"), (std::vector<std::string>{"gains 0 0 0 0 0 0 0 0 0 0 0 on",
                                                                   "gains 0 0 0 0 0 0 0 0 0 0 0 off"}));
    EXPECT_EQ(Lines(run.out, "player EnableEQ"), (std::vector<std::string>{"player EnableEQ 1", "player EnableEQ 0"}));
}

TEST(EqWindow, ControlsWithoutActionDoNothing) {
    const ToolRun run = Window("eq", "shapes; click 50; drag 53 40 0; drag 55 -40 0; send 4242; send 50; gains");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Lines(run.out, "player ").size(), 0u) << run.out;
    EXPECT_NE(ShapeLine(run.out, 53).find("range -100 100 pos 0"), std::string::npos) << run.out;
    EXPECT_NE(ShapeLine(run.out, 55).find("range -12 12 pos 0"), std::string::npos) << run.out;
}

TEST(EqWindow, WithoutAPlayerObjectTheWindowKeepsItsOwnGains) {
    const ToolRun run = Window("eq --no-player --eq 4:7 --eq-on", "drag 14 0 -200; click 51; gains");
    ASSERT_EQ(run.code, 0) << run.out;
    // Nothing was read from the player; the slider's gain stays the window's.
    EXPECT_EQ(Lines(run.out, "gains").back(), "gains 0 0 0 0 12 0 0 0 0 0 0 on");
}

TEST(EqWindow, SavesItsPlaceOnlyAndReopensThere) {
    ToolRun run = Window("eq --eq 1:3 --eq-on", "drag 14 0 -50");
    ASSERT_EQ(run.code, 0) << run.out;
    // The theme's place of window 33; the gains are never stored by the window.
    EXPECT_EQ(Lines(run.out, "set "), std::vector<std::string>{"set ui.place-eq 560 100 860 270"});

    run = Window("--set 'ui.place-eq=40 50 340 220' eq", "");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Lines(run.out, "set "), std::vector<std::string>{"set ui.place-eq 40 50 340 220"});
}

TEST(EqWindow, TheMainWindowOpensAndClosesItAndRemembersWhetherItWasOpen) {
    struct Case {
        const char* options;
        const char* script;
        const char* frames;  // after the script
        const char* stored;
    } cases[] = {
        {"", "click 52; frames", "frames eq", "set ui.show-eq 1"},
        {"", "click 52; click 52; frames", "frames", "set ui.show-eq 0"},
        {"", "send 32846; frames", "frames eq", "set ui.show-eq 1"},
        {"--set ui.show-eq=1", "frames", "frames eq", "set ui.show-eq 1"},
        {"--set ui.show-eq=1", "send 32846; frames", "frames", "set ui.show-eq 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " / " + c.script);
        const ToolRun run = Window(std::string(c.options) + " main", c.script);
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(Lines(run.out, "frames").back(), c.frames);
        EXPECT_EQ(Lines(run.out, "set ui.show-eq").back(), c.stored);
    }
}

TEST(EqWindow, ReopenedByTheMainWindowItStandsWhereItWasClosed) {
    const ToolRun run = Window("--set 'ui.place-eq=30 40 330 210' main", "click 52; click 52; click 52; frames");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> places = Lines(run.out, "set ui.place-eq");
    ASSERT_EQ(places.size(), 2u) << run.out;
    EXPECT_EQ(places[0], "set ui.place-eq 30 40 330 210");
    EXPECT_EQ(places[1], places[0]);
}

}  // namespace
