// orvo-libwin's list commands as a program on Qt's offscreen platform: the
// button and tree menus printed and answered, the file, folder and URL
// dialogs and the questions answered from the script, files deleted into a
// private trash, lists made and deleted; the files are made by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the program through the shell and returns all its standard output. env goes in front of the
// program as assignments, and args reach the shell as written, so a --script with spaces and
// semicolons needs its own double quotes. A non-zero exit fails the test but still returns the
// output, so the later checks can show what was missing.
std::string Tool(const std::string& env, const std::string& args) {
    const std::string cmd =
        "QT_QPA_PLATFORM=offscreen " + env + " " + std::string(ORVO_LIBWIN_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) {
        // pclose waits for the program to end and returns a wait status, from which WEXITSTATUS
        // takes the exit code.
        EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << out;
    }
    return out;
}

// rfind with position 0 can only match at the start of a line. The prefixes end in a tab where a
// longer word could follow: "menu\t" leaves out the "menu-choice" lines.
std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The lines from the first one starting with `from` up to (without) the next
// "menu-choice".
std::vector<std::string> MenuAfter(const std::string& out, const std::string& from, int skip = 0) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    bool on = false;
    for (std::string line; std::getline(in, line);) {
        // skip is lowered only on a matching line, because && stops before it otherwise. With skip
        // 2 the first two matches turn it to 1 and 0, and the third starts the copy. The heading
        // is element 0 of the result, so "item 3" is at index 4.
        if (!on && line == from && skip-- == 0) on = true;
        if (!on) continue;
        if (line.rfind("menu-choice", 0) == 0) break;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// An answer-menu step is given before the step that opens its menu and serves that menu alone; a
// menu without one reports choice 0. Hence the seven choices hold 50037 in fourth place and 40017
// in last.
TEST(LibWinCommands, ButtonAndTreeMenusArePrintedAndAnswered) {
    const std::string data = orvo_test::TempDir("libwin-menus");
    const std::string list = data + "/mine.m3u";
    std::ofstream(list) << "/music/a.mp3|甲|||||60|0\r\n/music/b.mp3|乙|||||60|0\r\n/music/a.mp3|甲|||||60|0\r\n";
    const std::string out =
        Tool("", "--data " + data + " --list 0:我的:" + list +
                     " --script \"select 我的; button 10; button 11; button 16; answer-menu 50037; button 13; "
                     "rclick-tree 本地音乐; rclick-tree 我的; answer-menu 40017; rclick-tree -; tree\"");
    const std::vector<std::string> menus = Lines(out, "menu\t");
    EXPECT_EQ(menus, (std::vector<std::string>{"menu\twindow", "menu\twindow", "menu\twindow", "menu\twindow",
                                               "menu\ttree", "menu\ttree", "menu\ttree"}));
    EXPECT_EQ(MenuAfter(out, "menu\twindow", 0)[1], "item 0 40001 - 文件(&F)...");
    EXPECT_EQ(MenuAfter(out, "menu\twindow", 1)[2], "item 1 40007 - 重复的文件");
    EXPECT_EQ(MenuAfter(out, "menu\twindow", 2).back(), "item 6 40022 - 保存所有列表...");
    EXPECT_EQ(MenuAfter(out, "menu\twindow", 3)[4], "item 3 50036 cr 循环播放(&C)");
    // The root of the user lists greys what needs a list.
    const std::vector<std::string> root = MenuAfter(out, "menu\ttree", 0);
    EXPECT_EQ(root[5], "item 4 40021 g 删除列表(&D)");
    EXPECT_EQ(root[8], "item 7 50043 g 重命名(&R)");
    // The same item as in the root's menu, now over a user list: the flag is "-" instead of "g".
    EXPECT_EQ(MenuAfter(out, "menu\ttree", 1)[8], "item 7 50043 - 重命名(&R)");
    EXPECT_EQ(Lines(out, "menu-choice\t"),
              (std::vector<std::string>{"menu-choice\t0", "menu-choice\t0", "menu-choice\t0", "menu-choice\t50037",
                                        "menu-choice\t0", "menu-choice\t0", "menu-choice\t40017"}));
    // The mode goes to the controller; the new list joins the tree.
    EXPECT_EQ(Lines(out, "main\tcommand\t"), std::vector<std::string>{});  // no UI player: nowhere to send
    // The prefix stops before the number, so a second new list under another number would show up
    // here too.
    EXPECT_EQ(Lines(out, "shown\t新建列表"), std::vector<std::string>{"shown\t新建列表2\t0\t0"});
}

TEST(LibWinCommands, DialogsAndQuestionsAreAnsweredFromTheScript) {
    const std::string data = orvo_test::TempDir("libwin-dialogs");
    const std::string music = data + "/music";
    fs::create_directories(music + "/sub/deeper");
    // The names cover what the folder command takes and leaves: sub/b.wma one level down is added,
    // sub/deeper/c.mp3 and notes.txt are not, and x.mp3, already added by the files dialog, does
    // not come twice.
    for (const char* name : {"a.mp3", "sub/b.wma", "sub/deeper/c.mp3", "notes.txt", "x.mp3"})
        std::ofstream(music + "/" + name) << "x";
    const std::string list = data + "/mine.m3u";
    std::ofstream(list) << "/music/a.mp3|甲|||||60|0\r\n";
    fs::create_directories(data + "/xdg");
    // Each answer is queued ahead of the command that asks. The bad URL answered with yes opens
    // the URL dialog again, so two runs of 40005 show three dialogs. Answering no to the first
    // 40021 keeps the list, so the second can ask about it again.
    const std::string out = Tool(
        "XDG_DATA_HOME=" + data + "/xdg",
        "--data " + data + " --list 0:我的:" + list + " --list 0:别的:" + list +
            " --script \"select 我的; answer-files " + music + "/x.mp3; command 40001; answer-folder " + music +
            "; command 40002; answer-url not a url; answer-box yes; answer-url http://127.0.0.1:9/s.mp3; "
            "command 40005; answer-url cancel; command 40005; items; ctrl-click 1; answer-box yes; command 40011; items; "
            "select 别的; answer-box no; command 40021; answer-box yes; command 40021; tree\"");
    EXPECT_EQ(Lines(out, "dialog\t"),
              (std::vector<std::string>{"dialog\tfiles\t打开媒体文件", "dialog\tfolder\t选择包含媒体文件的目录",
                                        "dialog\turl\t播放 URL", "dialog\turl\t播放 URL", "dialog\turl\t播放 URL"}));
    EXPECT_EQ(Lines(out, "msgbox\t"),
              (std::vector<std::string>{
                  "msgbox\t音乐Orvo\t需要重新输入吗？您输入的URL不合法，如果继续，可能导致程序问题\\n\tyes",
                  "msgbox\t音乐Orvo\t确定删除文件吗？\tyes", "msgbox\t音乐Orvo\t确定删除列表“别的”吗？\tno",
                  "msgbox\t音乐Orvo\t确定删除列表“别的”吗？\tyes"}));
    const std::vector<std::string> entries = Lines(out, "entry\t");
    // Two items steps print into the same output: five rows before the deletion and four after it.
    // Index 5 is therefore row 0 of the second print.
    ASSERT_EQ(entries.size(), 9u) << ::testing::PrintToString(entries);
    EXPECT_EQ(entries[1], "entry\t1\t" + music + "/x.mp3\t\t");
    EXPECT_EQ(entries[2], "entry\t2\t" + music + "/a.mp3\t\t");
    EXPECT_EQ(entries[3], "entry\t3\t" + music + "/sub/b.wma\t\t");
    EXPECT_EQ(entries[4], "entry\t4\t\thttp://127.0.0.1:9/s.mp3\t");
    // Row 1 went to the trash with its file.
    EXPECT_EQ(Lines(out, "trash\t"), std::vector<std::string>{"trash\t" + music + "/x.mp3\tok"});
    EXPECT_FALSE(fs::exists(music + "/x.mp3"));
    EXPECT_TRUE(fs::exists(data + "/xdg/Trash/files/x.mp3"));
    // a.mp3 was row 2 in the first print and moved up when x.mp3 left.
    EXPECT_EQ(entries[6], "entry\t1\t" + music + "/a.mp3\t\t");
    EXPECT_EQ(Lines(out, "node\t1\t别的"), std::vector<std::string>{});
}
