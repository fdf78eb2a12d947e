// The song list's commands and menus through orvo-listview: the context
// menus by list type, the "添加到" table, the icon columns, show in folder
// (a recording xdg-open with no bus) and row downloads from the fake song
// server through the real download manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// The shell runs the command, so env is a row of assignments put in front of it and may use shell
// variables such as $PATH. Standard error is dropped and standard output returned whole. If popen
// fails the result is empty and nothing is reported here, so the caller's own expectations have to
// fail.
std::string RunTool(const std::string& env, const std::string& args) {
    const std::string cmd = env + " " + std::string(ORVO_LISTVIEW_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    // A line longer than 1023 bytes arrives in several pieces, and appending them joins it again.
    char buf[1024];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) {
        // pclose waits for the tool and gives its exit status, so a crash or an error exit fails
        // the test even when the output looks right.
        EXPECT_EQ(pclose(pipe), 0) << cmd;
    }
    return out;
}

// The line ends are dropped. Empty text gives no lines, and a final newline adds no empty line at
// the end.
Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The lines from the first one starting with `from` up to (not including)
// the next "menu-choice" line, which is appended.
Lines MenuBlock(const std::string& out, int nth = 0) {
    const Lines lines = SplitLines(out);
    Lines block;
    // Starting at -1 lets the first menu line raise the count to 0, so nth counts from zero. With
    // fewer menus than asked for, the block stays empty.
    int seen = -1;
    for (const std::string& line : lines) {
        // The tab in the prefix keeps "menu-choice" lines from counting as the start of a menu.
        // The count goes up only on a menu line, since the second test is skipped otherwise.
        if (line.rfind("menu\t", 0) == 0 && ++seen == nth) block.clear();
        if (seen != nth) continue;
        block.push_back(line);
        if (line.rfind("menu-choice", 0) == 0) break;
    }
    return block;
}

// Newlines on both sides make this a whole-line match: "current\t0\t1" is not found inside
// "current\t0\t12". The one put in front of the output lets its first line match too.
bool Has(const std::string& out, const std::string& line) { return ("\n" + out).find("\n" + line + "\n") != std::string::npos; }

// An entry line: path|title|artist|album|lyrics|url|seconds|id.
std::string WriteList(const std::string& file, const Lines& entries) {
    // Opening the file empties it, so a test can replace a list that SetUp wrote. Binary mode
    // writes the CR LF ends as given.
    std::ofstream out(file, std::ios::binary);
    for (const std::string& e : entries) out << e << "\r\n";
    return file;
}

class ListViewCommands : public ::testing::Test {
protected:
    // The lists string holds file paths, not contents. A test may therefore rewrite a list file
    // after this, as long as it does so before Run starts the tool.
    void SetUp() override {
        dir = orvo_test::TempDir("listview_commands");
        WriteList(dir + "/mine.m3u", {"/m/a.mp3|甲|歌手|专辑||||0", "/m/b.mp3|乙|歌手|专辑||||0"});
        WriteList(dir + "/other.m3u", {});
        // These rows have an empty path and a URL, which is what sets them apart from the rows of
        // mine.m3u. The same file serves as list 2 and list 3.
        WriteList(dir + "/web.m3u", {"|网甲|歌手|专辑||http://h/1.mp3|0|0", "|网乙|歌手|专辑||http://h/2.mp3|0|0"});
        WriteList(dir + "/box.m3u", {"|盒|歌手|专辑||http://h/3.mp3|0|0"});
        WriteList(dir + "/dl.m3u", {"|下|歌手|专辑||http://h/4.mp3|0|0"});
        // Lists 0 to 5: two user lists, a web list, search results, the web box, the download list.
        lists = "--list 0:我的列表:" + dir + "/mine.m3u --list 0:其他:" + dir + "/other.m3u --list 1:网络:" + dir +
                "/web.m3u --list 2:搜索结果:" + dir + "/web.m3u --list 3:网络收藏:" + dir + "/box.m3u --list 4:下载管理:" +
                dir + "/dl.m3u";
    }
    // The script stands in double quotes, which keep its semicolons away from the shell. It must
    // hold no double quote of its own, and a $ in it would be expanded.
    std::string Run(const std::string& script, const std::string& extra = "", const std::string& env = "") {
        return RunTool(env, lists + " " + extra + " --script \"" + script + "\"");
    }
    std::string dir, lists;
};

// The expected menu is the whole block, including the mark before each label: command 40014
// carries g in list 2 and - in list 3. A number such as 1.0 is entry 0 of the submenu at position
// 1.
struct RowMenuCase {
    int list;
    Lines menu;
};

TEST_F(ListViewCommands, TheRowMenuFollowsTheListType) {
    // The submenu's commands follow the target's index: list 1 is 51064 and list 4 is 51067, both
    // 51063 plus the index. List 4 is not offered to its own rows, so its submenu is empty. No
    // answer is scripted, so the blocks end with choice 0.
    const RowMenuCase cases[] = {
        {0, {"menu\tview", "item 0 40012 - 播放(&P)", "sub 1 添加到", "item 1.0 51064 - 其他", "item 2 40014 - 删除",
             "item 3 40011 - 从硬盘删除(&P)", "item 4 50032 - 浏览文件(&F)...", "item 5 40013 - 文件属性",
             "menu-choice\t0"}},
        {2, {"menu\tview", "item 0 40012 - 播放(&P)", "item 1 50075 - 下载(&D)", "sub 2 添加到",
             "item 2.0 51067 - 网络收藏", "item 3 40014 g 删除", "item 4 40011 g 从硬盘删除(&P)",
             "item 5 50032 g 浏览文件(&F)...", "item 6 40013 - 文件属性", "menu-choice\t0"}},
        {3, {"menu\tview", "item 0 40012 - 播放(&P)", "item 1 50075 - 下载(&D)", "sub 2 添加到",
             "item 2.0 51067 - 网络收藏", "item 3 40014 - 删除", "item 4 40011 g 从硬盘删除(&P)",
             "item 5 50032 g 浏览文件(&F)...", "item 6 40013 - 文件属性", "menu-choice\t0"}},
        {4, {"menu\tview", "item 0 40012 - 播放(&P)", "sub 1 添加到", "item 2 40014 - 删除",
             "item 3 40011 - 从硬盘删除(&P)", "item 4 50032 - 浏览文件(&F)...", "item 5 40013 - 文件属性",
             "menu-choice\t0"}},
        {5, {"menu\tview", "item 0 50080 - 继续下载", "item 1 50077 - 停止下载", "item 2 50086 - 取消下载",
             "menu-choice\t0"}},
    };
    for (const RowMenuCase& c : cases) {
        SCOPED_TRACE(c.list);
        // The download list is never read from its file: its row is added.
        const std::string out =
            Run("show " + std::to_string(c.list) + (c.list == 5 ? "; dl-add 5 http://h/4.mp3 下" : "") + "; rclick-row 0");
        EXPECT_EQ(MenuBlock(out), c.menu) << out;
    }
}

TEST_F(ListViewCommands, TheEmptyAreaOffersTheWindowsButtonMenusExceptOnDownloads) {
    std::string out = Run("show 0; answer-menu 40007; rclick-empty");
    const Lines menu = MenuBlock(out);
    // The indexing and back() below need these lines, so a short block stops the test here.
    ASSERT_GE(menu.size(), 4u) << out;
    EXPECT_EQ(menu[0], "menu\twindow");
    EXPECT_EQ(menu[1], "sub 0 添加");
    EXPECT_EQ(menu.back(), "menu-choice\t40007");
    // The chosen command is handed to the parent window, not carried out by the list.
    EXPECT_TRUE(Has(out, "parent\tcommand\t40007")) << out;
    out = Run("show 5; rclick-empty");
    EXPECT_TRUE(Has(out, "no menu")) << out;
}

TEST_F(ListViewCommands, AddToCopiesTheSelectedRowsAndTheIconsOwnRow) {
    // From the row menu (rows 0 and 1 selected), then from row 1's icon.
    const std::string out =
        Run("show 0; click 0; ctrl-click 1; answer-menu 51064; rclick-row 1; items 1; remove 1 1; remove 1 0; "
            "click 0; answer-menu 51064; icon 1 addto; items 1; show 2; answer-menu 51067; rclick-row 1; items 4");
    // Both selected rows were copied, in list order, into a list that started empty. The script
    // then removes row 1 before row 0, because removing row 0 first would move the other one to
    // index 0.
    EXPECT_TRUE(Has(out, "item\t1\t0\t/m/a.mp3\t\t甲")) << out;
    EXPECT_TRUE(Has(out, "item\t1\t1\t/m/b.mp3\t\t乙")) << out;
    // After the icon click only row 1 went, though row 0 was selected.
    Lines copied;
    for (const std::string& line : SplitLines(out))
        if (line.rfind("item\t1\t", 0) == 0) copied.push_back(line);
    EXPECT_EQ(copied, (Lines{"item\t1\t0\t/m/a.mp3\t\t甲", "item\t1\t1\t/m/b.mp3\t\t乙", "item\t1\t0\t/m/b.mp3\t\t乙"}));
    // The box list already held one row, so the copy lands at index 1. It keeps its URL and its
    // empty path.
    EXPECT_TRUE(Has(out, "item\t4\t1\t\thttp://h/2.mp3\t网乙")) << out;
}

TEST_F(ListViewCommands, ThePlayIconMovesOnlyTheShownListsCurrentItem) {
    // The run starts with list 1 current at row -1. The pointer has to be over the icon before the
    // cursor is asked for.
    const std::string out = Run("show 0; hover 1 play; cursor; icon 1 play; show 1; wait 50", "--current 1:-1");
    EXPECT_TRUE(Has(out, "cursor\thand")) << out;
    EXPECT_TRUE(Has(out, "current\t0\t1")) << out;
    // The icon changes the current row of list 0 without making list 0 the current list.
    EXPECT_FALSE(Has(out, "current-list\t0")) << out;
}

TEST_F(ListViewCommands, ShowInFolderOpensTheFoldersOfPathsOnly) {
    fs::create_directories(dir + "/songs");
    orvo_test::WriteFileBytes(dir + "/songs/歌.mp3", "x");
    // The row's path is a link whose target lies in another folder, so the test can tell which of
    // the two folders gets opened.
    fs::create_symlink(dir + "/songs/歌.mp3", dir + "/link.mp3");
    WriteList(dir + "/mine.m3u", {dir + "/link.mp3|甲|||||0|0", "|网||||http://h/1.mp3|0|0"});
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    // Each call appends its first argument as one line, so the file shows how often the opener ran
    // as well as with what.
    orvo_test::WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir + "/opened'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // The shell finds the recording xdg-open first because its folder leads PATH. The bus address
    // names a socket that does not exist, so no file manager can be reached over D-Bus. The folder
    // is not quoted, so its path must hold no spaces.
    const std::string env = "PATH=" + bin + ":$PATH DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-bus";
    // Row 1 has a URL and no path, so its command must open nothing. The wait gives the started
    // script time to write its record.
    const std::string out = Run("show 0; click 1; view-command 50032; click 0; view-command 50032; wait 300", "", env);
    EXPECT_EQ(out.find("show-in-folder\t\t"), std::string::npos) << out;
    EXPECT_TRUE(Has(out, "show-in-folder\t" + dir + "/link.mp3\txdg-open")) << out;
    // One line means one call, and it names the folder of the link's target although the report
    // above keeps the link's own path.
    EXPECT_EQ(orvo_test::ReadFileBytes(dir + "/opened"), dir + "/songs\n");
}

TEST_F(ListViewCommands, RowDownloadsGoToTheMusicFolderAndTheDownloadList) {
    orvo_test::FakeServerProcess songs("songs.py", {dir + "/songs.jsonl"});
    // Port 0 means the server did not start, and the URLs below would be useless.
    ASSERT_NE(songs.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(songs.port());
    const std::string url = base + "/size=3000/song.mp3";
    // The slow answers keep these two downloads running long enough for the second ask, the stop
    // and the cancel to reach them.
    const std::string slow = base + "/size=60000/trickle=100/piece=4096/slow.mp3";
    const std::string doomed = base + "/size=60000/trickle=100/piece=4096/doomed.mp3";
    WriteList(dir + "/web.m3u", {"|AC/DC: Live|AC/DC|||" + url + "|0|0", "|慢||||" + slow + "|0|0",
                                 "|弃||||" + doomed + "|0|0", "|无|||||0|0"});
    const std::string save = dir + "/save";
    const std::string service = " --service script=" + base + " --service home=" + base +
                                " --service cookie-domain=127.0.0.1 --save-dir " + save;
    // Row 0 by the menu command; row 1 by its icon, asked twice, stopped and
    // resumed; row 2 cancelled; row 3 has no URL.
    const std::string out = Run(
        "show 2; click 0; view-command 50075; icon 1 download; icon 1 download; click 1; view-command 50077; wait 600; "
        "view-command 50080; click 2; view-command 50075; view-command 50086; click 3; view-command 50075; wait 4000; "
        "items 5",
        service);
    const std::string music = save + "/music/";
    // The slash and the colon of the title become hyphens, so "AC/DC: Live" names one file and no
    // subfolder.
    EXPECT_TRUE(Has(out, "download	" + url + "	" + music + "AC-DC- Live.mp3	accepted")) << out;
    EXPECT_TRUE(Has(out, "download	" + slow + "	" + music + "慢.mp3	accepted")) << out;
    // The second ask while the manager knows the URL is refused and adds nothing.
    EXPECT_TRUE(Has(out, "download	" + slow + "	" + music + "慢-1.mp3	refused") ||
                Has(out, "download	" + slow + "	" + music + "慢.mp3	refused"))
        << out;
    // An empty URL field would be the line of row 3, which must not reach the download manager.
    EXPECT_EQ(out.find("download		"), std::string::npos) << out;
    // The cancelled download left the download list; the others are there once.
    Lines items;
    for (const std::string& line : SplitLines(out))
        if (line.rfind("item	5	", 0) == 0) items.push_back(line);
    EXPECT_EQ(items, (Lines{"item	5	0	" + music + "AC-DC- Live.mp3	" + url + "	AC/DC: Live",
                            "item	5	1	" + music + "慢.mp3	" + slow + "	慢"}))
        << out;
    // The sizes are those in the URLs. The second shows that the stopped download was completed
    // after it was resumed.
    EXPECT_EQ(fs::file_size(music + "AC-DC- Live.mp3"), 3000u);
    EXPECT_EQ(fs::file_size(fs::u8path(music + "慢.mp3")), 60000u);
    EXPECT_FALSE(fs::exists(fs::u8path(music + "弃.mp3")));
}

}  // namespace
