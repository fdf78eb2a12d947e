// The mini lyrics strip through orvo-window on Qt's offscreen platform, and
// the mini controller opening and closing it: the 22-pixel height limit
// whoever sizes it, the view following the width alone, a redraw on every
// tick of the line timer, the current line centred in the hint colour
// (crisp text), input that changes nothing, and "ui.show-lyrics".
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

using namespace orvo_test;

namespace {

// The default theme's window 35: 400 x 22, the view at (8, 2)-(392, 20).
// Owner 21's colours as RRGGBB.
constexpr unsigned kBackground = 0x12151B, kHint = 0x6EE8DA, kStatus = 0x96A0B0;

const char kLrc[] = "[00:00.00]第一行 first\n[00:02.00]second line\n[00:04.00]third\n";

std::string WriteLrc(const std::string& dir) {
    const std::string path = dir + "/t.lrc";
    std::ofstream(path) << kLrc;
    return path;
}

std::string Strip(const std::string& args, const std::string& script) {
    const ToolRun run = Window("--crisp-text minilyrics " + args, script);
    EXPECT_EQ(run.code, 0) << run.out;
    return run.out;
}

int Count(const std::string& out, const std::string& prefix, size_t index) {
    const std::vector<std::string> lines = Lines(out, prefix);
    return index < lines.size() ? std::stoi(lines[index].substr(prefix.size())) : -1;
}

TEST(MiniLyrics, NeverTallerThan22PixelsAndTheViewFollowsTheWidthOnly) {
    struct Case {
        const char* options;
        const char* script;
        const char* size;
    } cases[] = {
        {"", "size", "size 400 22 view 8 2 392 20"},
        // A stored place 40 pixels high.
        {"--set 'ui.place-minilyrics=10 20 410 60'", "size", "size 400 22 view 8 2 392 20"},
        // The window manager asks for a wider, taller strip.
        {"", "resize 500 40; size", "size 500 22 view 8 2 492 20"},
        {"", "resize 300 10; size", "size 300 10 view 8 2 292 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " / " + c.script);
        const std::string out = Strip(c.options, c.script);
        EXPECT_EQ(Lines(out, "size ").back(), c.size) << out;
    }
    // The limit's place is what is remembered.
    const std::string out = Strip("", "resize 500 40");
    EXPECT_EQ(Lines(out, "set ui.place-minilyrics").back(), "set ui.place-minilyrics 200 58 700 80");
}

TEST(MiniLyrics, EveryTickRedrawsAlsoWhenTheLineStaysTheSame) {
    const std::string lrc = WriteLrc(TempDir("mini_lyrics"));
    const std::string out = Strip("--lrc " + lrc, "wait 100; view; paints; wait 1000; view; paints; pos 2.5; wait 100; view");
    EXPECT_EQ(Lines(out, "view "), (std::vector<std::string>{"view 0", "view 0", "view 1"}));
    EXPECT_EQ(Count(out, "paints ", 1) - Count(out, "paints ", 0), 10) << out;
}

TEST(MiniLyrics, TheCurrentLineIsCentredInTheHintColour) {
    const std::string dir = TempDir("mini_lyrics");
    const std::string lrc = WriteLrc(dir);
    const std::string png = dir + "/strip.png";
    Strip("--lrc " + lrc, "pos 2.5; wait 100; png " + png);
    const QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.height(), 22);
    std::set<unsigned> colours;
    int left = image.width(), right = -1;
    for (int y = 2; y < 20; ++y) {
        for (int x = 8; x < 392; ++x) {
            const unsigned c = image.pixel(x, y) & 0xFFFFFF;
            colours.insert(c);
            if (c == kHint) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_EQ(colours, (std::set<unsigned>{kBackground, kHint}));
    ASSERT_GE(right, left);
    // Centred in the view (8 to 392) within a pixel or two of rounding.
    EXPECT_NEAR((left + right + 1) / 2.0, 200, 2);
}

TEST(MiniLyrics, KeysClicksAndTheWheelChangeNothing) {
    const std::string lrc = WriteLrc(TempDir("mini_lyrics"));
    const std::string out = Strip("--lrc " + lrc,
                                  "pos 2.5; wait 100; view; key Escape; key Up; down 100 10; move 100 2; up 100 2; "
                                  "wheel 3; wheel -3; wait 100; view");
    EXPECT_EQ(Lines(out, "view "), (std::vector<std::string>{"view 1", "view 1"}));
    EXPECT_TRUE(Lines(out, "player ").empty()) << out;  // no seek
    EXPECT_TRUE(Lines(out, "command ").empty()) << out;
}

TEST(MiniLyrics, ARightClickOverTheLineGivesTheLyricsCommandsElsewhereThePopup) {
    const std::string lrc = WriteLrc(TempDir("mini_lyrics"));
    const std::string over = Strip("--lrc " + lrc, "answer-menu 32865; rclick 200 10");
    EXPECT_EQ(Lines(over, "item "), (std::vector<std::string>{"item 0 32864 - 在线搜索(&D)...", "item 1 32865 - 关联歌词(&L)...",
                                                              "item 2 50093 - 上传歌词(&U)"}))
        << over;
    EXPECT_EQ(Lines(over, "command "), std::vector<std::string>{"command 32865"}) << over;
    // The strip's margin, left of the view.
    const std::string margin = Strip("--lrc " + lrc, "answer-menu 32806; rclick 3 10");
    EXPECT_GT(Lines(margin, "item ").size(), 3u) << margin;
    EXPECT_EQ(Lines(margin, "command "), std::vector<std::string>{"command 32806"}) << margin;
}

// Without lines the strip shows no line: with no track only its background,
// and once a track's lookup came to nothing (here: no service is set up)
// that status in the plain text colour.
TEST(MiniLyrics, WithoutLinesOnlyTheLookupsStatus) {
    const std::string dir = TempDir("mini_lyrics");
    const std::string text = dir + "/plain.lrc";
    std::ofstream(text) << "no timed lines here\n";
    const std::string png = dir + "/empty.png";
    const std::pair<std::string, std::set<unsigned>> cases[] = {{"", {kBackground}},
                                                                {"--lrc " + text, {kBackground, kStatus}}};
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(args);
        Strip(args, "wait 300; png " + png);
        const QImage image(QString::fromStdString(png));
        std::set<unsigned> colours;
        for (int y = 2; y < 20; ++y)
            for (int x = 8; x < 392; ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(colours, expected);
    }
}

TEST(MiniLyrics, TheMiniControllerOpensAndClosesItUnderTheSharedSetting) {
    struct Case {
        const char* options;
        const char* script;
        const char* frames;
        const char* stored;
    } cases[] = {
        {"", "click 51; frames", "frames strip", "set ui.show-lyrics 1"},
        {"", "click 51; click 51; frames", "frames", "set ui.show-lyrics 0"},
        {"", "send 32845; frames", "frames strip", "set ui.show-lyrics 1"},
        {"--set ui.show-lyrics=1", "frames", "frames strip", "set ui.show-lyrics 1"},
        // Closed, then the mini controller goes: the full window reads 0 too.
        {"--set ui.show-lyrics=1", "click 51; frames", "frames", "set ui.show-lyrics 0"},
        // Minimised and restored, the strip comes back with the setting.
        {"--set ui.show-lyrics=1", "syscommand 61472; syscommand 61728; frames", "frames strip",
         "set ui.show-lyrics 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " / " + c.script);
        const ToolRun run = Window(std::string(c.options) + " mini", c.script);
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(Lines(run.out, "frames").back(), c.frames);
        EXPECT_EQ(Lines(run.out, "set ui.show-lyrics").back(), c.stored);
    }
}

}  // namespace
