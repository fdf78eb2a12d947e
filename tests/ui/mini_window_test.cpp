// The mini controller through orvo-window on Qt's offscreen platform, with
// the stand-in controller printing the commands it gets and the scripted
// player printing what the window asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/window_tool_run.h"

using namespace orvo_test;

namespace {

// The newline pins the end of the line, so "command 103" does not match "command 1032". The start
// is not pinned, which is why callers pass the leading word of the line as well.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

TEST(MiniWindow, ButtonsAndForwardedCommandsReachTheController) {
    struct Case {
        const char* script;
        std::vector<const char*> expected;  // in order; empty: no command at all
    } cases[] = {
        {"click 3", {"command 32881"}},
        {"click 4", {"command 32772"}},
        {"click 6", {"command 51064"}},
        {"click 10", {"command 32806"}},        // play while 10 is enabled
        {"state 3; send 10", {"command 32807"}},  // a disabled 10 pauses
        {"state 3; click 11", {"command 32807"}},
        {"state 3; click 12", {"command 32808"}},
        {"click 13", {"command 32811"}},
        {"click 14", {"command 32812"}},
        {"click 15", {"set p.mute 1", "command 32848"}},
        {"--set p.mute=1|click 15", {"set p.mute 0", "command 32848"}},
        {"send 32772", {"command 32772"}},
        {"send 32846; send 32847", {}},  // the equalizer and play list are the full window's
    };
    // A row may carry window options in front of a bar: "--set p.mute=1|click 15" becomes the
    // options "--set p.mute=1 " and the script "click 15". The added space keeps the options apart
    // from the word "mini". A row without a bar is all script.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string options, script = c.script;
        if (const size_t bar = script.find('|'); bar != std::string::npos) {
            options = script.substr(0, bar) + " ";
            script = script.substr(bar + 1);
        }
        const ToolRun run = Window(options + "mini", script);
        ASSERT_EQ(run.code, 0) << run.out;
        // An empty list gives an ordered search nothing to look for, so these rows check instead
        // that no command line was printed.
        if (c.expected.empty()) {
            EXPECT_TRUE(Lines(run.out, "command ").empty()) << run.out;
            continue;
        }
        ExpectInOrder(run.out, std::vector<std::string>(c.expected.begin(), c.expected.end()));
        // Rows with two expected lines still hold one command, the other being a "set" line. The
        // count therefore catches a command sent twice, which the ordered search alone would not
        // rule out.
        EXPECT_EQ(Lines(run.out, "command ").size(), 1u) << run.out;
    }
}

TEST(MiniWindow, MuteDisablesTheVolumeAndTheVolumeActsOnlyOnReleaseAsASigned16BitValue) {
    // Four steps, two expected calls: the drag gives the first and "hscroll 25 8 -3" the second.
    // The steps with 40 and 7 use values of their own, so a call caused by either would be
    // recognisable in the output.
    ToolRun run = Window("mini", "drag 25 -20 0; hscroll 25 5 40; hscroll 25 8 -3; hscroll 24 8 7");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> volumes = Lines(run.out, "player SetVolume");
    // The drag's release, then the raw release with a negative word; the
    // thumb's tracking and other sliders do nothing.
    ASSERT_EQ(volumes.size(), 2u) << run.out;
    // The volume the drag ends on is not fixed here, only that it is not 50.
    EXPECT_NE(volumes[0], "player SetVolume 50");
    // Read as an unsigned 16-bit word, -3 would arrive as 65533.
    EXPECT_EQ(volumes[1], "player SetVolume -3");

    // The shapes are printed after the mute click and before the drag, so they show the muted
    // state itself. The same drag produced a SetVolume call in the run above; here it must produce
    // none.
    run = Window("mini", "click 15; shapes; drag 25 -20 0");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(ShapeLine(run.out, 15).find(" alt"), std::string::npos);
    EXPECT_NE(ShapeLine(run.out, 25).find("disabled"), std::string::npos);
    EXPECT_TRUE(Lines(run.out, "player SetVolume").empty()) << run.out;
}

TEST(MiniWindow, PlayStatesShowTheTransportButtonsAndStoppingResetsTheDisplay) {
    struct Case {
        const char* script;
        const char* play;   // visible/enabled of 10
        const char* pause;  // of 11
        const char* stop;   // enabled or disabled of 12
    } cases[] = {
        {"state 3; state 0", "visible enabled", "hidden disabled", "disabled"},
        {"state 3; state 1", "visible enabled", "hidden disabled", "disabled"},
        {"state 3; state 2", "visible enabled", "hidden disabled", "enabled"},
        {"state 3", "hidden disabled", "visible enabled", "enabled"},
        {"state 6; state 3", "hidden disabled", "visible enabled", "enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ToolRun run = Window("mini", std::string("open Song|Singer; ") + c.script + "; shapes; caption");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_NE(ShapeLine(run.out, 10).find(c.play), std::string::npos) << ShapeLine(run.out, 10);
        EXPECT_NE(ShapeLine(run.out, 11).find(c.pause), std::string::npos) << ShapeLine(run.out, 11);
        // A plain substring search is enough, because "disabled" does not contain "enabled".
        EXPECT_NE(ShapeLine(run.out, 12).find(c.stop), std::string::npos) << ShapeLine(run.out, 12);
    }
    // The first caption is taken in state 3 as proof that the item's texts were there; only then
    // can the later lines show that state 1 removed them.
    const ToolRun stopped = Window("mini", "open Song|Singer; state 3; caption; state 1; shapes; caption");
    ExpectInOrder(stopped.out, {"caption Singer - Song - 音乐Orvo", "text 音乐Orvo", "caption 音乐Orvo"});
}

TEST(MiniWindow, TheTitleRotatesEveryTwoSecondsAndTheCaptionJoinsWhatIsThere) {
    // The samples fall at 0, 1999, 2000, 4000 and 6000 ms. The pair at 1999 and 2000 pins the
    // change to the exact tick, and the last one shows the turn starting again at the title after
    // three texts.
    ToolRun run = Window("mini", "open Song|Singer; state 3; shapes; wait 1999; shapes; wait 1; shapes; wait 2000; "
                                 "shapes; wait 2000; shapes");
    ASSERT_EQ(run.code, 0) << run.out;
    std::vector<std::string> texts;
    for (const std::string& line : Lines(run.out, "shape 24 "))
        texts.push_back(line.substr(line.find(" text ") + 6));
    EXPECT_EQ(texts, (std::vector<std::string>{"Song", "Song", "Singer", "音乐Orvo", "Song"}));

    struct Case {
        const char* item;
        const char* caption;
    } cases[] = {{"Song|", "caption Song - 音乐Orvo"}, {"|Singer", "caption Singer - 音乐Orvo"}, {"|", "caption 音乐Orvo"}};
    // An item is written title|singer, but the caption puts the singer first. An absent part takes
    // its separator with it, so "|" leaves the program's name alone.
    for (const Case& c : cases) {
        run = Window("mini", std::string("open ") + c.item + "; caption");
        EXPECT_TRUE(Has(run.out, c.caption)) << run.out;
    }
}

// An item with fewer texts turns through its own texts only: never a blank
// turn, never a word left from the item before (the tests' tags are English).
TEST(MiniWindow, AnItemWithFewerTextsRotatesThroughItsOwnOnly) {
    for (const char* kind : {"mini", "main"}) {
        SCOPED_TRACE(kind);
        // The first item is left two seconds into its rotation before the second opens. The first
        // sample must already be the new title, so opening an item restarts the turn. With no
        // singer the turn has two texts, and four samples cover it twice.
        const ToolRun run = Window(kind, "open Tone 440|Orvo Tests; wait 2000; open 无名|; shapes; wait 2000; shapes; "
                                         "wait 2000; shapes; wait 2000; shapes");
        ASSERT_EQ(run.code, 0) << run.out;
        std::vector<std::string> texts;
        // A line without a text is kept as an empty string, so a blank turn shows up as a wrong
        // entry in the list rather than being skipped.
        for (const std::string& line : Lines(run.out, "shape 24 "))
            texts.push_back(line.find(" text ") == std::string::npos ? "" : line.substr(line.find(" text ") + 6));
        EXPECT_EQ(texts, (std::vector<std::string>{"无名", "音乐Orvo", "无名", "音乐Orvo"}));
    }
}

TEST(MiniWindow, MinimisingWithoutATrayIconThatShowsKeepsTheWindow) {
    // Offscreen there is no tray host: the icon is made but cannot be seen,
    // so the window must stay to bring the player back.
    for (const char* options : {"mini", "mini --icon"}) {
        SCOPED_TRACE(options);
        const ToolRun run = Window(options, "syscommand 61472; shapes");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_TRUE(Has(run.out, "tray-shown 0"));
        EXPECT_TRUE(Has(run.out, "minimized")) << run.out;
        EXPECT_FALSE(Has(run.out, "closed")) << run.out;
        // The shapes are asked for after minimising, so finding one means the window still
        // answers.
        EXPECT_FALSE(Lines(run.out, "shape 24").empty());
    }
}

TEST(MiniWindow, ClosingEndsTheProgramAndRearrangeGoesToTheController) {
    ToolRun run = Window("mini", "syscommand 61536");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(Has(run.out, "closed")) << run.out;
    // Closing sends the same command as a click on 4.
    EXPECT_TRUE(Has(run.out, "command 32772")) << run.out;
    run = Window("mini", "syscommand 103");
    EXPECT_TRUE(Has(run.out, "command 103")) << run.out;
}

TEST(MiniWindow, ThePopupIsTheSharedMenuWithStayOnTopChecked) {
    for (const char* staytop : {"0", "1"}) {
        const ToolRun run = Window(std::string("--set ui.staytop=") + staytop + " mini",
                                   "answer-menu 32813; contextmenu");
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_TRUE(Has(run.out, "menu frame")) << run.out;
        // The flag before the item's text is "c" when checked and "-" when not. Running both
        // settings shows that the mark follows ui.staytop.
        EXPECT_TRUE(Has(run.out, std::string("item 11 50073 ") + (staytop[0] == '1' ? "c" : "-") + " 总在最前"))
            << run.out;
        EXPECT_TRUE(Has(run.out, "command 32813")) << run.out;
    }
}

TEST(MiniWindow, RemembersItsPlace) {
    ToolRun run = Window("mini", "");
    // The place is stored as left, top, right, bottom: 600 - 200 by 118 - 80 gives a size of 400 x
    // 38.
    EXPECT_TRUE(Has(run.out, "set ui.place-minicontrol 200 80 600 118")) << run.out;
    // The stored corners would make a window of 69 x 59. Only 30 40 is taken over, and the theme's
    // 400 x 38 is added to it, giving 430 78, which is also what gets written back.
    run = Window("--set 'ui.place-minicontrol=30 40 99 99' mini", "");
    // The size is the theme's, the place the stored one.
    EXPECT_TRUE(Has(run.out, "set ui.place-minicontrol 30 40 430 78")) << run.out;
}

}  // namespace
