// orvo-libwin as a program on Qt's offscreen platform: the window over a data
// folder (settings and library written back at the end), its tree, splitter,
// border and renaming by real input, and the lists of the day, searches and
// the list manager against the fake music service on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/base/script_server.h"
#include "tests/support/test_support.h"

namespace {

struct ToolRun {
    int code = -1;
    std::string out;
};

ToolRun Tool(const std::string& args) {
    const std::string cmd = "QT_QPA_PLATFORM=offscreen " + std::string(ORVO_LIBWIN_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    ToolRun run;
    char buf[1024];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) run.out += buf;
    if (pipe) run.code = WEXITSTATUS(pclose(pipe));
    return run;
}

std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

const char kService[] = R"({
  "songs": [{"songName": "一", "singerName": "甲", "albumName": "A", "songPath": "s/", "songFileName": "1.mp3"}],
  "index": {"lists": [
    {"title": "热门歌曲", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "新歌", "link": "/xml/2.xml", "unique_id": "2", "count": "1"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门歌曲", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}],
    "/xml/2.xml": [{"title": "新歌", "songs": [{"title": "c", "link": "m/c.mp3"}]}]}
})";

std::string Services(const orvo_test::ScriptServer& server) {
    std::string args;
    for (const char* key : {"music-search", "list-index", "song-prefix"})
        args += std::string(" --service ") + key + "=" + server.Url("");
    return args;
}

}  // namespace

TEST(LibWinTool, TheWindowItsTreeAndItsLayoutFollowRealInputAndTheSessionEndKeepsThem) {
    const std::string data = orvo_test::TempDir("libwin-layout");
    const std::string list = data + "/mine.m3u";
    std::ofstream(list) << "/music/a.mp3|甲|||||60|0\r\n/music/b.mp3|乙|||||60|0\r\n";
    // Lists of the day fetched a moment ago: none are asked for, the favourites box is made.
    std::ofstream(data + "/orvo.ini") << "ml.query-rss-time=" << std::time(nullptr) << "\n";
    const ToolRun run = Tool("--data " + data + " --list 0:我的:" + list + " --list 0:别的:" + list +
                             " --script \"select 我的; items; splitter 30; layout; resize 420 360; layout; "
                             "rename 我的 新名; rename 本地音乐 x; tree; select 别的; command 40012\"");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Lines(run.out, "window\t"), std::vector<std::string>{"window\t400\t330"});
    EXPECT_EQ(Lines(run.out, "shown\t我的\t"), std::vector<std::string>{"shown\t我的\t0\t2"});
    EXPECT_EQ(Lines(run.out, "entry\t").size(), 2u);
    // The splitter goes where the button came up; the list keeps to the right edge.
    const std::vector<std::string> splitter = Lines(run.out, "splitter\t");
    ASSERT_EQ(splitter.size(), 2u) << run.out;
    EXPECT_EQ(splitter[0], "splitter\t142\t62\t147\t288");
    EXPECT_EQ(splitter[1], "splitter\t142\t62\t147\t318");
    EXPECT_EQ(Lines(run.out, "client\t"), (std::vector<std::string>{"client\t400\t330", "client\t420\t360"}));
    ASSERT_EQ(Lines(run.out, "list\t").size(), 2u);
    EXPECT_EQ(Lines(run.out, "list\t")[1], "list\t147\t62\t410\t318");
    // Only user lists are renamed; the two built-in lists come from the registry.
    EXPECT_EQ(Lines(run.out, "rename\t"), std::vector<std::string>{"rename\trefused"});
    EXPECT_EQ(Lines(run.out, "node\t"),
              (std::vector<std::string>{"node\t0\t本地音乐", "node\t1\t我的最爱", "node\t1\t新名", "node\t1\t别的",
                                        "node\t1\t下载管理", "node\t0\t网络音乐盒", "node\t1\t我的最爱"}));
    EXPECT_EQ(Lines(run.out, "current-list\t"), std::vector<std::string>{"current-list\t3"});
    EXPECT_EQ(Lines(run.out, "bad\t"), std::vector<std::string>{});

    // The next session finds the name, the size and the current list again.
    const ToolRun again = Tool("--data " + data + " --script \"tree; layout\"");
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(Lines(again.out, "window\t"), std::vector<std::string>{"window\t420\t360"});
    EXPECT_EQ(Lines(again.out, "node\t"), Lines(run.out, "node\t"));
    EXPECT_EQ(Lines(again.out, "shown\t"), std::vector<std::string>{"shown\t别的\t0\t2"});
}

TEST(LibWinTool, ListsOfTheDaySearchesAndTheListManagerAgainstTheService) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(server.port(), 0);
    const std::string data = orvo_test::TempDir("libwin-online");
    const ToolRun run = Tool("--data " + data + Services(server) +
                         " --script \"wait-lists 2 10; tree; get ml.notfirst; search 周; wait-search 10; buttons; items; "
                         "search 周?; lm-index; lm-unsubscribe 0; tree\"");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Lines(run.out, "lists-arrived\t").size(), 2u) << run.out;
    EXPECT_EQ(Lines(run.out, "setting\tml.notfirst\t"), std::vector<std::string>{"setting\tml.notfirst\t1"});
    EXPECT_EQ(Lines(run.out, "search-result\t"), std::vector<std::string>{"search-result\t周\t1"});
    EXPECT_EQ(Lines(run.out, "button\t"), (std::vector<std::string>{"button\t15\tenabled", "button\t17\tenabled"}));
    ASSERT_EQ(Lines(run.out, "entry\t").size(), 1u);
    EXPECT_EQ(Lines(run.out, "entry\t")[0], "entry\t0\t\t" + server.Url("/") + "s/1.mp3\t一");
    // The index marks the lists the library has; giving one up removes it.
    EXPECT_EQ(Lines(run.out, "lm\tentry\t"),
              (std::vector<std::string>{"lm\tentry\t0\t热门歌曲\t1", "lm\tentry\t1\t新歌\t1"}));
    EXPECT_EQ(Lines(run.out, "lm\tunsubscribe\t"), std::vector<std::string>{"lm\tunsubscribe\t热门歌曲"});
    const std::vector<std::string> nodes = Lines(run.out, "node\t");
    // In the first tree, gone from the second.
    EXPECT_EQ(std::count(nodes.begin(), nodes.end(), "node\t1\t热门"), 1) << run.out;
    // The session's end wrote the settings.
    std::ifstream ini(data + "/orvo.ini");
    const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("query-rss-time"), std::string::npos);
}

TEST(LibWinTool, SearchAndPlayPlaysTheFirstResultOnTheRealPlayer) {
    // The first song's link is a real MPEG file the fake service serves (and
    // then closes the connection, as a song server does).
    const std::string mp3 = orvo_test::ReadFileBytes(std::string(ORVO_TEST_MEDIA_DIR) + "/l3_cbr128_44k_joint.mp3");
    ASSERT_FALSE(mp3.empty());
    std::string hex;
    for (unsigned char c : mp3) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    const std::string config = R"({
  "songs": [{"songName": "一", "singerName": "甲", "albumName": "A", "songPath": "s/", "songFileName": "1.mp3"},
            {"songName": "二", "singerName": "乙", "albumName": "B", "songPath": "s/", "songFileName": "2.mp3"}],
  "files": {"/s/1.mp3": {"hex": ")" + hex + R"("}},
  "answers": {"/s/1.mp3": {"headers": [["Content-Type", "audio/mpeg"]], "drop": )" + std::to_string(mp3.size()) + R"(}}
})";
    orvo_test::ScriptServer server(config, "kelda.py");
    ASSERT_NE(server.port(), 0);
    const std::string data = orvo_test::TempDir("libwin-play");
    std::ofstream(data + "/orvo.ini") << "ml.query-rss-time=" << std::time(nullptr) << "\n";
    const ToolRun run = Tool("--data " + data + " --device wave_out:null" + Services(server) +
                             " --script \"search-play 周; wait-search 10; wait 1500\"");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(Lines(run.out, "search-result\t"), std::vector<std::string>{"search-result\t周\t2"});
    // The result became the current list, its first row the current one, and it plays.
    const std::vector<std::string> current_list = Lines(run.out, "current-list\t");
    ASSERT_EQ(current_list.size(), 1u) << run.out;
    const std::string list = current_list[0].substr(current_list[0].find('\t') + 1);
    // (The play order may move on once the short track ends.)
    const std::vector<std::string> current = Lines(run.out, "current\t");
    ASSERT_FALSE(current.empty()) << run.out;
    EXPECT_EQ(current[0], "current\t" + list + "\t0");
    EXPECT_NE(run.out.find("state\t3\t"), std::string::npos) << run.out;
    bool asked = false;
    for (const std::string& line : server.Requests())
        if (orvo_test::ScriptServer::Field(line, "path") == "/s/1.mp3") asked = true;
    EXPECT_TRUE(asked);
}
