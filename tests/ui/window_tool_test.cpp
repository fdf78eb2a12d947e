// Windows through orvo-window on Qt's offscreen platform: the shared menu as
// the settings and the skin folder fill it, the tray icon's clicks on the
// manual clock, the main window's popup, and the visualisation drawing from
// scripted levels and from the real UI player on ALSA's null device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

namespace fs = std::filesystem;
using orvo_test::ExpectInOrder;
using orvo_test::Lines;
using orvo_test::ToolRun;
using orvo_test::Window;

namespace {

std::vector<int> Bars(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    int w = 0, h = 0;
    in >> word >> w >> h;
    std::vector<int> heights;
    for (int v; in >> v;) heights.push_back(v);
    return heights;
}

// A program folder of its own: the default theme beside test-written ones.
class SkinFolder {
public:
    SkinFolder() : root_(fs::temp_directory_path() / ("orvo-window-skins-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        const fs::path skin = root_ / "skin";
        fs::create_directories(skin / "y.conf");  // a folder: no theme
        const fs::path theme = fs::path(ORVO_DEFAULT_THEME);
        fs::copy_file(theme, skin / "default.conf");
        fs::copy_file(theme.parent_path() / "default.bmp", skin / "default.bmp");
        Write(skin / "blue.conf", "<?xml version=\"1.0\"?>\n<theme name=\"Blue Night\" image_file=\"b.bmp\">\n");
        Write(skin / "broken.conf", "<theme name=\"Broken\n<theme name=\"Later\">\n");
        Write(skin / "later.conf", "<?xml?>\n<!-- a theme -->\n  <theme name=\"R&B\" image_file=\"r.bmp\">\n");
        Write(skin / "x.CONF", "<theme name=\"Upper\">\n");
        Write(skin / "a.conf.bak", "<theme name=\"Backup\">\n");
        fs::create_symlink(root_ / "gone", skin / "z.conf");  // dangling
        // No themes, and never read: a named pipe (no writer will come) and
        // a device that never ends.
        ::mkfifo((skin / "p.conf").c_str(), 0600);
        fs::create_symlink("/dev/zero", skin / "q.conf");
    }
    ~SkinFolder() { fs::remove_all(root_); }
    std::string theme() const { return (root_ / "skin" / "default.conf").string(); }

private:
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    fs::path root_;
};

TEST(SharedMenu, ThemesFromTheSkinFolderInByteOrderWithTheCurrentOneMarked) {
    SkinFolder folder;
    struct Case {
        std::string theme_file;
        std::string marked;  // the radio-marked theme item, or none
    };
    const Case cases[] = {
        {"skin/blue.conf", "item 9.2 32894 cr Blue Night"},
        {"skin/default.conf", "item 9.4 32896 cr 默认"},
        {"skin/z.conf", "item 9.6 32898 cr z.conf"},
        {"blue.conf", ""},         // only "skin/" and the file name match
        {"skin/BLUE.conf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme_file);
        const ToolRun run =
            Window("--theme " + folder.theme() + " --set main.theme-file=" + c.theme_file + " menu", "", true);
        ASSERT_EQ(run.code, 0) << run.out;
        const std::vector<std::string> skins = Lines(run.out, "item 9.");
        const std::vector<std::string> names = {"32879 - 默认", "Blue Night", "broken.conf", "默认", "R&&B", "z.conf"};
        ASSERT_EQ(skins.size(), names.size()) << run.out;
        for (size_t i = 0; i < names.size(); ++i) EXPECT_NE(skins[i].find(names[i]), std::string::npos) << skins[i];
        int marked = 0;
        for (const std::string& line : skins) {
            if (line.find(" cr ") == std::string::npos) continue;
            ++marked;
            EXPECT_EQ(line, c.marked);
        }
        EXPECT_EQ(marked, c.marked.empty() ? 0 : 1);
        EXPECT_EQ(Lines(run.out, "item 9.2 ").size(), 1u);
        EXPECT_EQ(run.out.find("<>"), std::string::npos) << "the placeholder goes";
    }
}

TEST(SharedMenu, SettingsDecideTheMarksAndTheVisualisationItem) {
    struct Case {
        std::string sets;
        std::vector<std::string> expect;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"", {"item 4.3 50036 cr 循环播放(&C)", "item 4.6 50039 - ", "item 6.0 50047 - 显示(&S)", "item 11 50073 - "},
         {"50047 - 不显示"}},
        {"--set p.show-visual=1 --set ml.autoswitchlist=1 --set ui.staytop=1",
         {"item 4.6 50039 c ", "item 6.0 32852 - 不显示(&N)", "item 11 50073 c 总在最前"},
         {"50047"}},
        {"--set ml.nextpolicy=0", {"item 4.0 50034 cr "}, {}},
        {"--set ml.nextpolicy=1", {"item 4.1 50035 cr "}, {}},
        {"--set ml.nextpolicy=3", {"item 4.2 50037 cr "}, {}},
        {"--set ml.nextpolicy=4", {"item 4.4 50038 cr "}, {}},
        {"--set ml.nextpolicy=0x3", {"item 4.2 50037 cr "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        const ToolRun run = Window(c.sets + " menu");
        ASSERT_EQ(run.code, 0);
        for (const std::string& e : c.expect) EXPECT_NE(run.out.find(e), std::string::npos) << e << "\n" << run.out;
        for (const std::string& a : c.absent) EXPECT_EQ(run.out.find(a), std::string::npos) << a;
        EXPECT_EQ(Lines(run.out, "item 4.").size(), 6u);
    }
    // A policy outside 0 to 4 marks no mode.
    for (const char* policy : {"7", "5", "-1"}) {
        const ToolRun run = Window(std::string("--set ml.nextpolicy=") + policy + " menu");
        for (const std::string& line : Lines(run.out, "item 4."))
            EXPECT_EQ(line.find(" cr "), std::string::npos) << policy << ": " << line;
    }
}

TEST(SharedMenu, AChosenCommandGoesToTheController) {
    const ToolRun run = Window("menu", "answer-menu 32812; popup; answer-menu 4242; popup");
    ExpectInOrder(run.out, {"menu-choice 32812\n", "command 32812\n", "menu-choice 4242\n"});
    EXPECT_EQ(run.out.find("command 4242"), std::string::npos) << "not on the menu: dismissed";
}

TEST(TrayIcon, ClicksOnTheManualClock) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a single click opens the menu at 500 ms, not 499",
         "tray left; wait 499; time; wait 1; time", {"time 499\n", "menu tray\n", "time 500\n"}},
        {"two triggers within the double-click time toggle", "tray left; wait 100; tray left; wait 1000; time",
         {"toggle\n", "time 1100\n"}},
        {"an XEmbed double click toggles", "tray left; wait 30; tray double; wait 1000; time",
         {"toggle\n", "time 1030\n"}},
        {"clicks 600 ms apart open two menus", "tray left; wait 600; tray left; wait 600",
         {"menu tray\n", "menu-choice 0\n", "menu tray\n"}},
        {"a right click opens the menu at once", "tray right; time", {"menu tray\n", "time 0\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Window("tray", c.script);
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(Lines(run.out, "tray doubleclick-ms ").size(), 1u);
        ExpectInOrder(run.out, c.lines);
    }
    // No menu for a double click; one for clicks 450 ms apart (the second
    // restarts the wait).
    ToolRun run = Window("tray", "tray left; wait 100; tray left; wait 1000");
    EXPECT_EQ(Lines(run.out, "menu tray").size(), 0u) << run.out;
    run = Window("tray", "tray left; wait 450; tray left; wait 499; time; wait 1; time");
    EXPECT_EQ(Lines(run.out, "menu tray").size(), 1u) << run.out;
    ExpectInOrder(run.out, {"time 949\n", "menu tray\n", "time 950\n"});
    EXPECT_EQ(Lines(run.out, "toggle").size(), 0u);
}

TEST(MainWindow, ItsPopupIsTheSharedMenuFilledByTheController) {
    const ToolRun run = Window("--set p.show-visual=1 main", "answer-menu 32881; click 5");
    ExpectInOrder(run.out, {"menu frame\n", "item 6.0 32852 - 不显示(&N)\n", "item 9.0 32879 - 默认\n",
                            "menu-choice 32881\n", "command 32881\n"});
}

TEST(MainWindow, TheVisualisationDrawsFromTheLevelsFreezesAndBlanks) {
    const std::string on = "--set p.show-visual=1 main";
    // Off without the setting, and while nothing is open.
    EXPECT_NE(Window("main", "state 10; state 3; bars").out.find("bars none"), std::string::npos);
    EXPECT_NE(Window(on, "bars").out.find("bars none"), std::string::npos);

    const ToolRun run = Window(on, "state 10; state 3; levels 255; pos 0.05; bars; pos 0.1; bars; "
                               "state 2; pos 0.15; bars; pixel 300 60; "
                               "state 3; levels 0; pos 0.2; bars; pos 0.25; pos 0.3; pos 0.35; pos 0.4; pos 0.45; "
                               "pos 0.5; pos 0.55; bars; state 1; pixel 300 60; state 0; bars");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> bars = Lines(run.out, "bars ");
    ASSERT_EQ(bars.size(), 6u) << run.out;
    // The default view: 94 x 44, 23 bars of 11 bytes.
    EXPECT_EQ(bars[0].rfind("bars 94 44 ", 0), 0u) << bars[0];
    const std::vector<int> first = Bars(bars[0]), second = Bars(bars[1]);
    ASSERT_EQ(first.size(), 23u);
    EXPECT_EQ(first[0], 44 / 2 + 1);                  // (43 + 0) / 2 + 1
    EXPECT_EQ(second[0], (43 + first[0]) / 2 + 1);    // halfway again
    EXPECT_EQ(Bars(bars[2]), second) << "paused: ticks draw nothing";
    for (int h : Bars(bars[4])) EXPECT_EQ(h, 2) << "silence settles at 2";
    EXPECT_EQ(bars[5], "bars none") << "closed: the visualisation goes";
    const std::vector<std::string> pixels = Lines(run.out, "pixel 300 60 ");
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_NE(pixels[0], pixels[1]) << "stopped: the bars are blanked off the background";
    ExpectInOrder(run.out, {"player EnableSpectrum 1\n", "player EnableSpectrum 0\n"});
}

TEST(MainWindow, TheVisualisationRestsWhileTheWindowIsMinimised) {
    const ToolRun run = Window("--set p.show-visual=1 main",
                               "state 10; state 3; levels 255; pos 0.05; bars; syscommand 61472; pos 0.1; pos 0.15; "
                               "bars; syscommand 61728; pos 0.2; bars");
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_NE(run.out.find("minimized"), std::string::npos) << run.out;
    const std::vector<std::string> bars = Lines(run.out, "bars ");
    ASSERT_EQ(bars.size(), 3u) << run.out;
    EXPECT_EQ(bars[1], bars[0]) << "minimised: ticks draw nothing";
    EXPECT_NE(bars[2], bars[1]) << "restored: the bars move again";
}

TEST(MainWindow, ColourTextsOfTheEffect) {
    const ToolRun run = Window("--set p.show-visual=1 main",
                           "state 10; color #00FF00; color 00FF00; color #12ab9F; color #12345G; color #1234567");
    ExpectInOrder(run.out, {"color #00FF00 0x00000000 #00FF00\n", "color 00FF00 0x80070057 #00FF00\n",
                            "color #12ab9F 0x00000000 #12AB9F\n", "color #12345G 0x80070057 #12AB9F\n",
                            "color #1234567 0x80070057 #12AB9F\n"});
}

TEST(WindowTool, BadInputIsAnErrorWithExitCode2) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"nosuchkind", ""}, {"menu", "frobnicate"}, {"main", "levels 1,300"}, {"--set novalue main", ""},
        {"main", "state"},
    };
    for (const auto& [args, script] : cases) {
        SCOPED_TRACE(args + " / " + script);
        const ToolRun run = Window(args, script);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.out.find("error "), std::string::npos) << run.out;
    }
}

// A sweep long enough that no stall of a loaded machine sees it end: 20 s
// rising from 100 Hz to 8 kHz, so the bars move while it plays.
std::string Sweep() {
    const std::string dir = orvo_test::TempDir("sweep");
    const std::string wav = dir + "/sweep.wav", mp3 = dir + "/sweep.mp3";
    const std::string make = "sox -n -r 44100 -c 2 -b 16 " + wav + " synth 20 sine 100-8000 vol 0.5 && lame --quiet -b 128 " +
                             wav + " " + mp3;
    EXPECT_EQ(std::system(make.c_str()), 0) << make;
    return mp3;
}

TEST(MainWindow, TheRealPlayerRaisesTheBarsPauseHoldsThemAndStopBlanks) {
    // The test sound server's null sink plays in real time. ALSA's null device
    // would take the file as fast as it is decoded and keep no delay, so the
    // moment the view asks for would never be among the samples the engine
    // keeps, and fixed waits would race the end of the file. The script
    // waits for the player's states instead of guessing their times.
    const ToolRun run = Window("--set p.show-visual=1 --device direct_sound --play " + Sweep() + " main",
                               "wait-state 3; bars-above 10; wait 500; bars; click 11; wait-state 2; wait 100; bars; "
                               "wait 500; bars; click 12; wait-state 0; bars");
    ASSERT_EQ(run.code, 0) << run.out;
    // The engine's progress lines share standard output without line ends.
    std::vector<std::string> bars;
    for (size_t at = run.out.find("bars "); at != std::string::npos; at = run.out.find("bars ", at + 1))
        bars.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    ASSERT_EQ(bars.size(), 5u) << run.out;
    EXPECT_EQ(bars[0].rfind("bars 94 44 ", 0), 0u) << bars[0];
    const std::vector<int> early = Bars(bars[0]), later = Bars(bars[1]);
    ASSERT_EQ(early.size(), 23u);
    // Silence settles at 2 pixels; what is heard stands well above that.
    EXPECT_GT(*std::max_element(early.begin(), early.end()), 10) << bars[0];
    EXPECT_GT(*std::max_element(later.begin(), later.end()), 10) << bars[1];
    EXPECT_NE(early, later) << "the sweep moves the bars";
    EXPECT_EQ(bars[2], bars[3]) << "paused: the picture holds";
    EXPECT_EQ(bars[4], "bars none") << "stopped: the visualisation goes";
    ExpectInOrder(run.out, {"player EnableSpectrum 1\n", "command 32807\n", "command 32808\n"});
}

}  // namespace

// The dialog commands on the sample dialog: real clicks, keys and typing,
// the choosers answered by the script, and a modal dialog that runs the
// script's next commands until it ends.
TEST(DialogCommands, DriveTheSampleDialogAndPrintWhatItSees) {
    const std::string theme = std::string("--theme ") + ORVO_DEFAULT_THEME + " dialog-sample";
    const ToolRun run = Window(theme,
                               "controls; select 1064 2; select 1064 0; select 1064 -1; check 2064 1; check 2064 1; "
                               "select 1102 1; watch 2001; type 2001 七里香; rows 1064; geometry 1064; "
                               "answer-files /a/b.mp3|/a/c.mp3; click 1023; click 1023; click 1200; type 3001 abc; "
                               "key Enter; click 1200; focus 3001; key Escape; until 2001 /a/b.mp3; key Enter");
    ASSERT_EQ(run.code, 0) << run.out;
    ExpectInOrder(run.out, {"control 1 button enabled visible 下载\n",
                            "control 1016 static enabled visible 歌名:\n",
                            "control 1102 combo enabled visible 0 顺序播放\n",
                            "control 2001 edit enabled visible 晴天\n",
                            "control 2064 check enabled visible unchecked 下载后自动与歌曲进行关联\n",
                            "list-change 2 0 2\n", "list-change 2 2 0\nlist-change 0 0 2\n", "list-change 0 2 0\n",
                            "command 2064 0\n", "command 1102 1\n", "text 2001 七里香\n",
                            "rows 1064 3\nrow 1064 0 晴天 周杰伦\nrow 1064 1 七里香 周杰伦\nrow 1064 2 AC/DC: Live AC/DC\n",
                            "geometry 1064 10 104 390 220\n", "dialog files 打开媒体文件\nchosen /a/b.mp3\nchosen /a/c.mp3\n",
                            "text 2001 /a/b.mp3\n",
                            "dialog files 打开媒体文件\n",  // nothing queued: cancelled
                            "modal-closed 1 abc\n", "modal-closed 2 \n", "command 1 0\nclosed 1\n"});
    // check 2064 1 twice: the second finds it checked and clicks nothing.
    EXPECT_EQ(Lines(run.out, "command 2064").size(), 1u) << run.out;
    EXPECT_EQ(Lines(run.out, "chosen").size(), 2u) << run.out;
}
