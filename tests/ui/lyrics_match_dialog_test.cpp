// The lyrics match dialog through orvo-window on Qt's offscreen platform: the
// dialog alone (kind "match") on the manual clock, with the real settings
// store and lyrics lookup, and over the lyrics window with the fake lyrics
// service on 127.0.0.1.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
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

// Drives the match dialog through short scripts given to the window tool and checks the text it
// prints, so a test is a script, the lines expected in order and the texts that must be absent.
// Match runs the dialog alone on three fixed candidates, while LyricsService feeds candidates to
// the lyrics window, which then opens the dialog. Expected lines carry the word SAVE for the
// temporary folder, and Replaced puts in the real path before they are compared.
std::string Countdown(int seconds) { return "text 1052 （" + std::to_string(seconds) + " 秒后自动关闭）\n"; }

// Three candidates whose files nothing serves.
std::string Match(const std::string& save, const std::string& script, const std::string& extra = "") {
    // The extra options go before the word match. Each candidate is one quoted title|artist|url
    // argument, and their order gives the row numbers 0 to 2 in the output.
    const ToolRun run = Window("--crisp-text " + extra + " match --save-dir " + save +
                                   " --candidate \"Song X|B|http://127.0.0.1:1/1.lrc\""
                                   " --candidate \"晴天|周杰伦|http://127.0.0.1:1/2.lrc\""
                                   " --candidate \"Song Z|D|http://127.0.0.1:1/3.lrc\"",
                               script);
    EXPECT_EQ(run.code, 0) << run.out;
    return run.out;
}

// Edits its own copy of the line. The first SAVE alone is replaced, enough for lines that name one
// path; a line without it comes back unchanged.
std::string Replaced(std::string line, const std::string& save) {
    if (line.find("SAVE") != std::string::npos) line.replace(line.find("SAVE"), 4, save);
    return line;
}

TEST(LyricsMatchDialog, ItOpensOnTheFirstRowAndClosesItselfAtTheEleventhTick) {
    const std::string save = orvo_test::TempDir("save");
    // The waits add up to 999, 10999 and 11000 ms, which stops the clock one millisecond before
    // the first and the eleventh tick. Checking box 2064 makes one setting differ, so the close
    // has something to save.
    const std::string out = Match(save, "rows 1064; controls; check 2064 1; wait 999; time; wait 10000; time; wait 1");
    std::vector<std::string> expected = {"text 2001 Song X - B\n", "rows 1064 3\n", "row 1064 0 Song X B\n",
                                         "row 1064 1 晴天 周杰伦\n", "row 1064 2 Song Z D\n",
                                         "control 2064 check enabled visible unchecked 下载后自动与歌曲进行关联\n",
                                         "control 2067 check enabled visible unchecked 以后请选择最佳匹配后自动下载\n"};
    // Tick n shows 11 - n: 10 at 1000 ms, 1 at 10000 ms, then 0 at 11000 ms, where the dialog
    // closes with OK.
    for (int s = 10; s >= 1; --s) expected.push_back(Countdown(s));
    expected.insert(expected.end(), {Countdown(0), "set lyrics.auto-assign 1\n", "closed ok\n"});
    ExpectInOrder(out, expected);
    // Nothing shows before the first second, and the first row as it came
    // is what the window fetched already.
    EXPECT_LT(out.find("time 999"), out.find(Countdown(10))) << out;
    EXPECT_LT(out.find(Countdown(1)), out.find("time 10999")) << out;
    // If "time 10999" were missing, find would give npos: the check above would still pass, but
    // this one would fail.
    EXPECT_LT(out.find("time 10999"), out.find(Countdown(0))) << out;
    EXPECT_EQ(out.find("chosen"), std::string::npos) << out;
    EXPECT_EQ(Lines(out, "set lyrics.").size(), 1u) << out;
}

TEST(LyricsMatchDialog, WhatTheButtonsDo) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> expected;
        // Texts that may stand nowhere in the output; the ordered check alone lets other lines
        // stand between the expected ones.
        std::vector<std::string> absent;
    };
    // OK prints a chosen line once the row or the name differs from the opening state; the last
    // case changes neither and gets none. In the first case two ticks show 10 and 9, then the
    // selection empties text 1052 and 30 more seconds bring no 8. A slash typed in the name
    // becomes a hyphen in the file name.
    const Case cases[] = {
        {"another row stops the countdown for good",
         "wait 2000; select 1064 2; wait 30000; click 1",
         {Countdown(9), "text 1052 \n", "text 2001 Song Z - D\n", "chosen 2 SAVE/lyrics/Song Z - D.lrc\n",
          "closed ok\n"},
         {Countdown(8)}},
        {"the first row under an edited name", "type 2001 My Own; click 1",
         {"text 2001 My Own\n", "chosen 0 SAVE/lyrics/My Own.lrc\n", "closed ok\n"}, {}},
        {"a Chinese row, its name made safe", "select 1064 1; type 2001 晴天/周杰伦; click 1",
         {"text 2001 晴天 - 周杰伦\n", "chosen 1 SAVE/lyrics/晴天-周杰伦.lrc\n", "closed ok\n"}, {}},
        {"OK without a row beeps and keeps the dialog", "select 1064 -1; click 1; click 1; controls",
         {"beep\n", "beep\n", "control 1 button"}, {"closed ok", "chosen"}},
        {"a name that makes no file beeps", "type 2001 ..; click 1; controls",
         {"beep\n", "control 1 button"}, {"closed ok", "chosen"}},
        {"Cancel saves nothing", "check 2067 1; check 2064 1; click 2", {"closed cancel\n"},
         {"set lyrics.", "chosen"}},
        {"Escape is Cancel", "select 1064 2; key Escape", {"closed cancel\n"}, {"chosen"}},
        {"Enter in the list is OK", "select 1064 2; key Enter",
         {"chosen 2 SAVE/lyrics/Song Z - D.lrc\n", "closed ok\n"}, {}},
        {"OK saves only the boxes that differ", "check 2067 1; click 1", {"set lyrics.auto-match 1\n", "closed ok\n"},
         {"set lyrics.auto-assign", "chosen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string save = orvo_test::TempDir("save");
        // Both settings start at 0, so both boxes start unchecked and a set line can come only
        // from a box the script checked.
        const std::string out = Match(save, c.script, "--set lyrics.auto-assign=0 --set lyrics.auto-match=0");
        std::vector<std::string> expected;
        for (const std::string& line : c.expected) expected.push_back(Replaced(line, save));
        ExpectInOrder(out, expected);
        for (const std::string& text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
    }
}

TEST(LyricsMatchDialog, TheBoxesStartFromTheSettings) {
    const std::string save = orvo_test::TempDir("save");
    // Both boxes begin checked and one is cleared, so OK writes auto-match 0 and leaves out
    // auto-assign, whose box still equals its setting.
    const std::string out =
        Match(save, "controls; check 2067 0; click 1", "--set lyrics.auto-match=1 --set lyrics.auto-assign=1");
    ExpectInOrder(out, {"control 2064 check enabled visible checked", "control 2067 check enabled visible checked",
                        "set lyrics.auto-match 0\n", "closed ok\n"});
    EXPECT_EQ(out.find("set lyrics.auto-assign"), std::string::npos) << out;
}

// The fake lyrics service with three candidates none of which is the track.
struct LyricsService {
    // The whole JSON text is built before the server member exists; Candidate can be called here
    // because it is static.
    LyricsService()
        : server(std::string(R"({"candidates": [)") + Candidate("Song X", "B", "/l/1.lrc") + ", " +
                     Candidate("Song Y", "C", "/l/2.lrc") + ", " + Candidate("Song Z", "D", "/l/3.lrc") + R"(],
                 "files": {"/l/1.lrc": {"text": "[00:01.00]one\n[00:03.00]two\n"},
                           "/l/2.lrc": {"text": "[00:01.00]uno\n"}, "/l/3.lrc": {"text": "[00:01.00]un\n"}}})",
                 "lyrics.py") {
        EXPECT_NE(server.port(), 0);
    }
    // {port} stays in the text as it is, since the port can be read only once the server is
    // constructed.
    static std::string Candidate(const std::string& title, const std::string& artist, const std::string& path) {
        return R"({"title": ")" + title + R"(", "artist": ")" + artist + R"(", "url": "http://127.0.0.1:{port})" +
               path + R"("})";
    }
    // With auto-assign=0, checking box 2064 in the first case below is a real change, which the
    // close then saves.
    std::string Args(const std::string& save_dir) const {
        return "--set lyrics.auto-load=1 --set lyrics.auto-assign=0 --service lyrics-search=" + server.Url("/") +
               " --save-dir " + save_dir;
    }
    orvo_test::ScriptServer server;
};

TEST(LyricsMatchDialog, OverTheLyricsWindow) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const std::string opened = "open Song|A; settle; ";
    // The first candidate's file is loaded while the dialog is still open, and OK on another row
    // loads that row's file after it. Selecting row -1 stops the countdown too, so 20 seconds pass
    // without a tick. "closed owner" marks a dialog taken down from outside, by a new track or by
    // the window's end.
    const Case cases[] = {
        {"the first candidate shows, the dialog counts down and saves its boxes",
         opened + "pos 2; wait 100; view; check 2064 1; wait 11000",
         {"dialog 3\n", "loaded SAVE/lyrics/Song X - B.lrc\n", "view 0 0.0 ", Countdown(10), Countdown(0),
          "set lyrics.auto-assign 1\n", "closed ok\n"},
         {"chosen"}},
        {"OK on row 3 shows that candidate", opened + "select 1064 2; click 1; settle; pos 2; wait 100; view",
         {"dialog 3\n", "loaded SAVE/lyrics/Song X - B.lrc\n", "text 2001 Song Z - D\n",
          "chosen 2 SAVE/lyrics/Song Z - D.lrc\n", "closed ok\n", "loaded SAVE/lyrics/Song Z - D.lrc\n", "view 0 0.0 "},
         {}},
        {"OK without a row beeps", opened + "select 1064 -1; click 1; wait 20000", {"dialog 3\n", "beep\n"},
         {"closed ok", Countdown(10)}},
        {"a new track closes the dialog", opened + "open Other|Q; wait 20000", {"dialog 3\n", "closed owner\n"},
         {"closed ok", Countdown(0)}},
        {"the window going closes it", opened, {"dialog 3\n", "closed owner\n"}, {"closed ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string save = orvo_test::TempDir("save");
        // The next track has lyrics of its own, so that its lookup opens no
        // dialog of its own, whenever the service would answer it.
        fs::create_directories(save + "/lyrics");
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the tool starts.
        std::ofstream(save + "/lyrics/Other - Q.lrc") << "[00:01.00]other\n";
        LyricsService service;
        const ToolRun run = Window("--crisp-text lyrics " + service.Args(save), c.script);
        EXPECT_EQ(run.code, 0) << run.out;
        std::vector<std::string> expected;
        for (const std::string& line : c.expected) expected.push_back(Replaced(line, save));
        ExpectInOrder(run.out, expected);
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

TEST(LyricsMatchDialog, ItIsDrawn) {
    const std::string dir = orvo_test::TempDir("match");
    const std::string png = dir + "/match.png";
    Match(dir, "wait 1000; png " + png);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 360);
    EXPECT_EQ(image.height(), 292);
}

}  // namespace
