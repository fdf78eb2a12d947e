// The lyrics window through orvo-window on Qt's offscreen platform, with the
// default theme, the real settings store and lyrics holder: the line timer
// on the manual clock, the painted bands (crisp text), dragging to seek,
// the menus, the colour keys and theme changes, and the road through the
// fake lyrics service on 127.0.0.1.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/base/script_server.h"
#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

namespace fs = std::filesystem;
using orvo_test::ExpectInOrder;
using orvo_test::Lines;
using orvo_test::ToolRun;
using orvo_test::Window;

namespace {

// The default theme's window 32: the view at (8, 32)-(292, 322) of the
// frame, so its middle m = 145 lies at frame row 177.
constexpr int kViewLeft = 8, kViewTop = 32, kViewRight = 292, kViewBottom = 322;
constexpr int kMiddle = kViewTop + 145;
// Owner 21's colours of the default theme, as RRGGBB.
constexpr unsigned kBackground = 0x12151B, kText = 0x96A0B0, kHint = 0x6EE8DA;
constexpr unsigned kGuide = 0x8D9EBE;

// Seven lines, two of them on one time.
const char kLrc[] =
    "[00:01.00]第一行 one\n[00:02.00]second line\n[00:02.00]第二行 same time\n[00:04.00]third line\n"
    "[00:06.00]fourth 第四\n[00:08.00]fifth\n[00:10.00]sixth\n";

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

std::string Lyrics(const std::string& args, const std::string& script) {
    const ToolRun run = Window("--crisp-text lyrics " + args, script);
    EXPECT_EQ(run.code, 0) << run.out;
    return run.out;
}

// The colours in frame rows [top, bottom) across the view.
std::set<unsigned> ColoursIn(const std::string& png, int top, int bottom) {
    const QImage image(QString::fromStdString(png));
    std::set<unsigned> colours;
    for (int y = top; y < bottom; ++y)
        for (int x = kViewLeft; x < kViewRight; ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

TEST(LyricsWindow, TheLineTimerFollowsThePosition) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    struct Case {
        const char* script;
        std::vector<std::string> views;
    };
    const Case cases[] = {
        // Attached at creation; the first tick finds the line.
        {"view; wait 100; view", {"view -1 0.0 000000 000000", "view 0 0.0 6EE8DA 96A0B0"}},
        {"pos 0.5; wait 100; view; wait 100; view", {"view 0 0.0 6EE8DA 96A0B0", "view 0 0.0 6EE8DA 96A0B0"}},
        // Exactly at a later line's time the previous line still holds.
        {"pos 1.5; wait 200; view; pos 2; wait 100; view",
         {"view 0 8.0 82C4C5 82C4C5", "view 0 16.0 96A0B0 6EE8DA"}},
        // The second of two lines on one time; the next line is 2 s on.
        {"pos 3; wait 100; view; wait 100; view", {"view 2 0.0 6EE8DA 96A0B0", "view 2 8.0 82C4C5 82C4C5"}},
        // Offsets change only with their whole part: 1.6, then 3.2.
        {"pos 6.2; wait 100; pos 6.25; wait 100; view; pos 6.35; wait 100; view; pos 6.45; wait 100; view",
         {"view 4 1.6 ", "view 4 1.6 ", "view 4 3.2 "}},
        {"pos 30; wait 100; view; wait 100; view", {"view 6 0.0 6EE8DA 96A0B0", "view 6 0.0 6EE8DA 96A0B0"}},
        // Stopped: detached, and the timer does no more.
        {"wait 100; state 1; pos 5; wait 300; view", {"view 0 0.0 000000 000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string out = Lyrics("--lrc " + lrc, c.script);
        ExpectInOrder(out, c.views);
    }
}

TEST(LyricsWindow, TheBandsArePaintedInTheirColours) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    const std::string png = dir + "/bands.png";
    Lyrics("--lrc " + lrc, "pos 3; wait 100; png " + png);
    const std::set<unsigned> current = ColoursIn(png, kMiddle, kMiddle + 16);
    EXPECT_TRUE(current.count(kHint));
    EXPECT_EQ(current, (std::set<unsigned>{kBackground, kHint}));
    EXPECT_EQ(ColoursIn(png, kMiddle + 16, kMiddle + 32), (std::set<unsigned>{kBackground, kText}));
    EXPECT_EQ(ColoursIn(png, kMiddle - 16, kMiddle), (std::set<unsigned>{kBackground, kText}));
    EXPECT_EQ(ColoursIn(png, kMiddle - 32, kMiddle - 16), (std::set<unsigned>{kBackground, kText}));
    // Above the first line and below the last only the background.
    EXPECT_EQ(ColoursIn(png, kViewTop, kMiddle - 48), (std::set<unsigned>{kBackground}));
    EXPECT_EQ(ColoursIn(png, kMiddle + 80, kViewBottom), (std::set<unsigned>{kBackground}));

    // While dragging: the guide across the middle and its time.
    Lyrics("--lrc " + lrc, "pos 3; wait 100; down 140 150; move 140 100; png " + png);
    EXPECT_EQ(ColoursIn(png, kMiddle, kMiddle + 1), (std::set<unsigned>{kGuide}));
    EXPECT_TRUE(ColoursIn(png, kMiddle + 1, kMiddle + 16).count(kGuide));
}

// Without lines the view shows none: between tracks only its background, and
// once a lookup came to nothing its status in the plain text colour (a stale
// line would show the current line's hint colour).
TEST(LyricsWindow, WithoutLinesNoLineOnlyTheLookupsStatus) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    const std::string text = WriteFile(dir, "plain.txt", "no timed lines here\n");
    const std::string png = dir + "/empty.png";
    const std::string all_rows = "png " + png;
    struct Case {
        const char* name;
        std::string args, script;
        std::set<unsigned> colours;
    };
    const Case cases[] = {
        {"between tracks", "--lrc " + lrc, "pos 3; wait 100; state 1; wait 100; " + all_rows, {kBackground}},
        {"a file without timed lines", "--lrc " + text, "pos 3; wait 100; " + all_rows, {kBackground, kText}},
        // A new track clears the lines under the attached view; its search
        // finds no server.
        {"lines cleared while attached",
         "--lrc " + lrc + " --set lyrics.auto-load=1 --service lyrics-search=http://127.0.0.1:1",
         "pos 3; wait 100; open U|B|" + text + "; wait 200; " + all_rows, {kBackground, kText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(png);
        Lyrics(c.args, c.script);
        EXPECT_EQ(ColoursIn(png, kViewTop, kViewBottom), c.colours);
    }
}

TEST(LyricsWindow, DraggingSeeksByWholeSeconds) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    const std::string one = WriteFile(dir, "one.lrc", "[00:05.00]only line\n");
    // Seven lines: n = 6, 16 × n = 96 pixels for the 9 s from 1 s to 10 s; a
    // press at view row 118 lies below 96, so the 96 pixels stand alone.
    struct Case {
        const char* name;
        std::string lrc, script;
        std::string expected;  // the seek, or empty for none
    };
    const Case cases[] = {
        {"up 50 pixels", lrc, "down 140 150; move 140 100; view; up 140 100", "player Seek 7.69\n"},
        {"down", lrc, "down 140 150; move 140 190; up 140 190", "player Seek 0.00\n"},
        {"clamped at the last line", lrc, "down 140 150; move 140 -300; up 140 -300", "player Seek 10.00\n"},
        {"less than a second", lrc, "down 140 150; move 140 145; view; up 140 145", ""},
        {"Escape", lrc, "down 140 150; move 140 100; key Escape; up 140 100", ""},
        {"a menu takes the mouse", lrc, "down 140 150; move 140 100; menukey; up 140 100", ""},
        {"one line", one, "down 140 150; move 140 20; up 140 20", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Lyrics("--lrc " + c.lrc, std::string("pos 3; wait 100; ") + c.script + "; view");
        const std::vector<std::string> seeks = Lines(out, "player Seek");
        if (c.expected.empty()) {
            EXPECT_TRUE(seeks.empty()) << out;
        } else {
            ASSERT_EQ(seeks.size(), 1u) << out;
            EXPECT_EQ(seeks[0] + "\n", c.expected);
        }
        // The drag is over either way.
        const std::vector<std::string> views = Lines(out, "view ");
        ASSERT_FALSE(views.empty());
        EXPECT_EQ(views.back().find("drag"), std::string::npos) << views.back();
    }
    // While dragging the chosen time shows, in whole-second steps.
    ExpectInOrder(Lyrics("--lrc " + lrc, "pos 3; wait 100; down 140 150; move 140 145; view; move 140 100; view"),
                  {"view 2 0.0 6EE8DA 96A0B0 drag 3.00\n", "view 2 0.0 6EE8DA 96A0B0 drag 7.69\n"});
    // The wheel is taken and does nothing.
    ExpectInOrder(Lyrics("--lrc " + lrc, "pos 3; wait 100; wheel 3; view"), {"view 2 0.0 6EE8DA 96A0B0\n"});
}

TEST(LyricsWindow, MenusOverTheViewAndElsewhere) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    // Over the view: the three lyrics commands, forwarded to the controller.
    for (const char* id : {"32864", "32865", "50093"}) {
        const std::string out = Lyrics("--lrc " + lrc, std::string("answer-menu ") + id + "; rclick 150 150");
        ExpectInOrder(out, {"menu frame\n", "item 0 32864 - 在线搜索(&D)...\n", "item 1 32865 - 关联歌词(&L)...\n",
                            "item 2 50093 - 上传歌词(&U)\n", "menu-choice " + std::string(id) + "\n",
                            "command " + std::string(id) + "\n"});
        EXPECT_EQ(Lines(out, "item ").size(), 3u) << out;
    }
    // Elsewhere, and the menu key with the pointer away from the view: the
    // whole popup, filled by the controller, stay-on-top checked.
    for (const char* script : {"answer-menu 32806; rclick 150 10", "answer-menu 32806; menukey"}) {
        SCOPED_TRACE(script);
        const std::string out = Lyrics("--set ui.staytop=1", script);
        ExpectInOrder(out, {"menu frame\n", "item 0 32788 - ", "sub 7 歌词秀(L)\n", "item 9.0 32879 ",
                            "item 11 50073 c 总在最前\n", "menu-choice 32806\n", "command 32806\n"});
        EXPECT_EQ(out.find("<>"), std::string::npos) << out;
    }
    // 32877 is forwarded too; other commands are not the frame's to pass on.
}

TEST(LyricsWindow, ColourKeysAndThemesRepaint) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    const std::string png = dir + "/c.png";
    // A changed text colour shows at once in the other lines; one that does
    // not parse changes nothing.
    Lyrics("--lrc " + lrc, "pos 3; wait 100; set lyrics.text-color 0xFF0000; set lyrics.background " +
                               std::string("99999999999; png ") + png);
    EXPECT_EQ(ColoursIn(png, kMiddle - 16, kMiddle), (std::set<unsigned>{kBackground, 0x0000FF}));

    // A theme load reads the colours again.
    const fs::path theme_dir = fs::path(dir) / "skin";
    fs::create_directories(theme_dir);
    const fs::path theme = fs::path(ORVO_DEFAULT_THEME);
    std::ifstream in(theme);
    std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string old_background = R"(prop="3802" value="#1B1512")";
    ASSERT_NE(conf.find(old_background), std::string::npos);
    conf.replace(conf.find(old_background), old_background.size(), R"(prop="3802" value="#000080")");
    std::ofstream((theme_dir / "red.conf").string()) << conf;
    fs::copy_file(theme.parent_path() / "default.bmp", theme_dir / "default.bmp");
    Lyrics("--lrc " + lrc, "pos 3; wait 100; theme " + (theme_dir / "red.conf").string() + "; png " + png);
    EXPECT_EQ(ColoursIn(png, kViewTop, kViewTop + 20), (std::set<unsigned>{0x800000}));
}

TEST(LyricsWindow, SizeAndPlace) {
    // The view follows the frame's size; the place is the theme's, then the
    // remembered one.
    ExpectInOrder(Lyrics("", "size"), {"size 300 330 view 8 32 292 322\n", "set ui.place-lyrics 600 270 900 600\n"});
    ExpectInOrder(Lyrics("--set ui.place-lyrics=\"100 50 500 450\"", "size"),
                  {"size 400 400 view 8 32 392 392\n", "set ui.place-lyrics 100 50 500 450\n"});
}

// The fake lyrics service with `candidates` (JSON objects) whose urls lead
// to files it serves.
struct LyricsService {
    explicit LyricsService(const std::string& config) : server(config, "lyrics.py") { EXPECT_NE(server.port(), 0); }
    std::string Args(const std::string& save_dir) const {
        return "--set lyrics.auto-load=1 --service lyrics-search=" + server.Url("/") + " --save-dir " + save_dir;
    }
    orvo_test::ScriptServer server;
};

std::string Candidate(const std::string& title, const std::string& artist, const std::string& path) {
    return R"({"title": ")" + title + R"(", "artist": ")" + artist + R"(", "url": "http://127.0.0.1:{port})" + path +
           R"("})";
}

const char kFiles[] =
    R"("files": {"/l/1.lrc": {"text": "[00:01.00]one\n[00:03.00]two\n"},
                 "/l/2.lrc": {"text": "[00:01.00]uno\n"}, "/l/3.lrc": {"text": "[00:01.00]un\n"}})";

TEST(LyricsWindow, TheRoadThroughTheLyricsService) {
    const std::string three = std::string(R"({"candidates": [)") + Candidate("Song X", "B", "/l/1.lrc") + ", " +
                              Candidate("Song Y", "C", "/l/2.lrc") + ", " + Candidate("Song Z", "D", "/l/3.lrc") +
                              "], " + kFiles + "}";
    const std::string exact = std::string(R"({"candidates": [)") + Candidate("Other", "B", "/l/2.lrc") + ", " +
                              Candidate("Song", "A", "/l/1.lrc") + "], " + kFiles + "}";
    struct Case {
        const char* name;
        std::string config, extra;
        std::vector<std::string> expected;
        bool dialog;
    };
    const Case cases[] = {
        {"an exact match", exact, "", {"loaded SAVE/lyrics/Song - A.lrc\n", "view 0 0.0 "}, false},
        {"three inexact candidates", three, "", {"dialog 3\n", "loaded SAVE/lyrics/Song X - B.lrc\n", "view 0 0.0 "},
         true},
        {"three, with lyrics.auto-match", three, " --set lyrics.auto-match=1",
         {"loaded SAVE/lyrics/Song X - B.lrc\n", "view 0 0.0 "}, false},
        {"no candidates", R"({"candidates": []})", "", {"view -1 0.0 "}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string save = orvo_test::TempDir("save");
        LyricsService service(c.config);
        const std::string out = Lyrics(service.Args(save) + c.extra, "open Song|A; settle; pos 2; wait 100; view");
        std::vector<std::string> expected;
        for (std::string line : c.expected) {
            if (line.find("SAVE") != std::string::npos) line.replace(line.find("SAVE"), 4, save);
            expected.push_back(line);
        }
        ExpectInOrder(out, expected);
        EXPECT_EQ(out.find("dialog") != std::string::npos, c.dialog) << out;
        const std::vector<std::string> requests = service.server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(orvo_test::ScriptServer::Field(requests[0], "path"),
                  "/musicservice.aspx?title=%22Song%22&artist=%22A%22");
    }
}

TEST(LyricsWindow, TheSameTrackAgainAfterAStopShowsItsLyrics) {
    const std::string dir = orvo_test::TempDir("lyrics");
    const std::string lrc = WriteFile(dir, "t.lrc", kLrc);
    const std::string out = Lyrics("--lrc " + lrc + " --set lyrics.auto-load=1",
                                   "wait 100; view; state 1; view; again; state 3; wait 100; view");
    ExpectInOrder(out, {"view 0 0.0 6EE8DA 96A0B0\n", "view 0 0.0 000000 000000\n", "view 0 0.0 6EE8DA 96A0B0\n"});
}

TEST(LyricsWindow, AWindowClosedDuringASearchHearsNothingLate) {
    const std::string save = orvo_test::TempDir("save");
    LyricsService service(std::string(R"({"candidates": [)") + Candidate("Song", "A", "/l/1.lrc") + "], " + kFiles +
                          R"(, "answers": {"/musicservice.aspx": {"delay": 1500}}})");
    // The window goes while the search waits for its answer; the tool ends
    // cleanly and nothing is downloaded.
    const ToolRun run = Window("--crisp-text lyrics " + service.Args(save), "open Song|A; wait 100");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.find("loaded"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(save + "/lyrics/Song - A.lrc"));
}

}  // namespace
