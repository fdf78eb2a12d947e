// orvo-listview as a program: the play road from a script, the UI player on
// ALSA's null device, and a 30-row list in the default theme on a real X
// server (Xvfb), probed and captured.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

// The arguments pass through the shell, so callers put scripts in single quotes to keep the
// semicolons together. A failed exit status is reported but the output is still returned.
std::string RunTool(const std::string& env, const std::string& args) {
    const std::string cmd = env + " " + std::string(ORVO_LISTVIEW_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) {
        EXPECT_EQ(pclose(pipe), 0) << cmd;
    }
    return out;
}

// A list file of the given paths with titles "曲N" (every fifth without one).
std::string WriteList(const std::string& dir, const std::string& name, const std::vector<std::string>& paths) {
    const std::string file = dir + "/" + name;
    std::ofstream out(file, std::ios::binary);
    // Rows 4, 9, 14 and so on have an empty title. The seconds are 60 plus the index, so row 0
    // reads 60 and row 3 reads 63.
    for (size_t i = 0; i < paths.size(); ++i)
        out << paths[i] << "|" << (i % 5 == 4 ? "" : "曲" + std::to_string(i)) << "|歌手|专辑|||" << 60 + i << "|0\r\n";
    return file;
}

// These are names only, and no such files are created.
std::vector<std::string> Paths(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back("/music/歌" + std::to_string(i) + ".mp3");
    return paths;
}

// Index 0 is the key itself: for "rows\t4", index 1 gives "4". Only the first line with that key
// is used, and the tab after the key keeps "current" from matching "current-list". No such line
// gives an empty string, and a line with too few fields gives its last one.
std::string Field(const std::string& out, const std::string& key, int index) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "\t", 0) != 0) continue;
        std::istringstream fields(line);
        std::string f;
        for (int i = 0; i <= index && std::getline(fields, f, '\t');) ++i;
        return f;
    }
    return {};
}

// The process id of the running server, or 0 when there is none. StartXvfb sets it once the server
// is ready.
pid_t g_xvfb = 0;

// Tries displays 120 to 189 and returns the name of the first one that comes up, or an empty
// string if none does.
std::string StartXvfb() {
    for (int n = 120; n < 190; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        // A socket or a lock file means that the display belongs to another server, or did once,
        // so it is passed over.
        if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        const std::string display = ":" + std::to_string(n);
        const pid_t pid = fork();
        if (pid < 0) return {};
        if (pid == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
            // execlp comes back only when it fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
        // Waits up to 100 times 50 ms, about five seconds, for the socket that clients connect to.
        for (int i = 0; i < 100; ++i) {
            if (std::filesystem::exists(socket)) {
                g_xvfb = pid;
                return display;
            }
            int status = 0;
            // The child has already ended, for example because Xvfb is not installed, so waiting
            // longer is pointless.
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return {};
}

void StopXvfb() {
    // kill with 0 or a negative id would signal a whole group of processes. The reset at the end
    // makes a second call do nothing.
    if (g_xvfb <= 0) return;
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = 0;
}

}  // namespace

TEST(ListviewTool, ADoubleClickInAListNotCurrentMakesItAndItsRowCurrent) {
    const std::string dir = orvo_test::TempDir("listview-road");
    const std::string a = WriteList(dir, "a.m3u", Paths(3)), b = WriteList(dir, "b.m3u", Paths(4));
    // Row -1 is a double click on no row and must print nothing. Row 4 is one past the end of a
    // four-row list, so its cell text is empty.
    const std::string out = RunTool("QT_QPA_PLATFORM=offscreen", "--list 0:甲:" + a + " --list 0:乙:" + b +
                                                                  " --current 0:0 --script 'show 1; dblclick 2; dblclick -1; "
                                                                  "cell 4 1; key Delete; selected'");
    // This compares the whole output, so an extra event fails too. Four of the column widths are
    // copied from the output itself and are not checked; the others are fixed. Delete is passed to
    // the parent as command 40014, and row 2 stays selected.
    EXPECT_EQ(out,
              "columns\t" + Field(out, "columns", 1) + "\t90\t50\t80\t" + Field(out, "columns", 5) + "\t" +
                  Field(out, "columns", 6) + "\t" + Field(out, "columns", 7) + "\t0\t0\t0\t0\n"
                  "rows\t4\ncurrent-list\t1\ncurrent\t1\t2\ncell\t4\t1\t\nparent\tcommand\t40014\nselected\t2\n");
    // The files are only read.
    std::ifstream in(b);
    std::string first;
    std::getline(in, first);
    // getline removes the newline and leaves the carriage return.
    EXPECT_EQ(first, "/music/歌0.mp3|曲0|歌手|专辑|||60|0\r");
}

TEST(ListviewTool, TheUiPlayerPlaysTheChosenRow) {
    const std::string dir = orvo_test::TempDir("listview-play");
    const std::string media = orvo_test::MediaPath("l3_cbr128_44k_joint.mp3");
    const std::string list = WriteList(dir, "p.m3u", {orvo_test::MediaPath("clock440_44k.mp3"), media});
    // The null device takes the sound without any hardware. The wait lets playback begin before
    // the script ends.
    const std::string out =
        RunTool("QT_QPA_PLATFORM=offscreen", "--device wave_out:null --list 0:播放:" + list + " --script 'show 0; dblclick 1; wait 300'");
    EXPECT_NE(out.find("current\t0\t1\n"), std::string::npos) << out;
    // Row 0 names another file, so this line shows that the clicked row was opened.
    EXPECT_NE(out.find("open\t" + media + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("state\t3\t"), std::string::npos) << out;  // playing
}

std::vector<int> Widths(const std::string& line) {
    std::vector<int> widths;
    std::istringstream fields(line);
    std::string field;
    // The key has to be taken off first, because stoi throws on text that is not a number.
    std::getline(fields, field, '\t');  // "columns"
    while (std::getline(fields, field, '\t')) widths.push_back(std::stoi(field));
    return widths;
}

// A list that grows past 9 rows (and so gets a scroll bar in a small
// window) widens its number column, so rows 10 on, the playing one among
// them, still show their numbers.
TEST(ListviewTool, TheNumberColumnWidensAsTheCountGainsADigit) {
    const std::string dir = orvo_test::TempDir("listview-numbers");
    const std::string list = WriteList(dir, "five.m3u", Paths(5));
    std::string script = "show 0";
    // Indices 5 to 16 add twelve rows to the five, which makes 17.
    for (int i = 5; i < 17; ++i) script += "; append 0 /music/新" + std::to_string(i) + ".mp3";
    const std::string png = dir + "/numbers-past-ten.png";
    // The explicit columns command prints the widths a second time, after the list has grown. Row
    // 12 is scrolled into view so that the capture shows it.
    script += "; set-current 0 12; scroll 8; columns; cell 12 0; png " + png;
    const std::string out = RunTool("QT_QPA_PLATFORM=offscreen", "--size 300,200 --list 0:五:" + list + " --script '" +
                                                                     script + "'");
    std::vector<std::string> columns;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("columns\t", 0) == 0) columns.push_back(line);
    // The first line comes from showing the list and the second from the command. Both must be
    // there before they are indexed.
    ASSERT_EQ(columns.size(), 2u) << out;
    const std::vector<int> five = Widths(columns[0]), seventeen = Widths(columns[1]);
    // One digit more: about one digit's width more, the text columns giving way.
    EXPECT_GE(seventeen[0], five[0] + 5) << out;
    // Rows count from 0 and the shown numbers from 1, so row 12 reads 13.
    EXPECT_EQ(Field(out, "cell", 3), "13");
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}

TEST(ListviewTool, ThirtyRowsInTheDefaultThemeOnARealXServer) {
    const std::string display = StartXvfb();
    if (display.empty()) {
        // A missing server only skips the test on a developer's machine, but on CI it is a
        // failure.
        if (std::getenv("CI")) FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "no Xvfb";
    }
    const std::string dir = orvo_test::TempDir("listview-x11");
    const std::string list = WriteList(dir, "x.m3u", Paths(30));
    const std::string env = "QT_QPA_PLATFORM=xcb DISPLAY=" + display;
    // The first run only measures. Its coordinates hold for the second run because the window
    // size, the list and the display are the same.
    const std::string geometry = RunTool(env, "--size 600,600 --list 0:三十:" + list + " --script 'show 0; rows; rect 0 2; rect 1 2'");
    EXPECT_EQ(Field(geometry, "rows", 1), "30") << geometry;
    const int page = std::stoi(Field(geometry, "rows", 3));
    // All 30 rows fit on one page, so nothing is scrolled when the pixels are read.
    EXPECT_GE(page, 30);
    // Field reads the first rect line, the one for row 0. Three pixels in from the corner gives a
    // point inside the cell.
    const int x = std::stoi(Field(geometry, "rect", 3)) + 3;
    const int y0 = std::stoi(Field(geometry, "rect", 4)) + 3;
    const std::string png = dir + "/thirty.png";
    // The rows are 18 pixels apart, so the probes hit row 0, then row 2 at 36, then the selected
    // row 1 at 18, and last the header. The expected colours follow that order.
    const std::string out = RunTool(env, "--size 600,600 --list 0:三十:" + list + " --script 'show 0; click 1; pixel " +
                                         std::to_string(x) + " " + std::to_string(y0) + "; pixel " + std::to_string(x) + " " +
                                         std::to_string(y0 + 36) + "; pixel " + std::to_string(x) + " " +
                                         std::to_string(y0 + 18) + "; pixel 4 4; png " + png + "'");
    // Both runs needed the server. The checks below use only the captured text and the picture.
    StopXvfb();
    std::istringstream lines(out);
    std::vector<std::string> colours;
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("pixel\t", 0) == 0) colours.push_back(line.substr(line.rfind('\t') + 1));
    // The default theme's even and selected rows and its header.
    EXPECT_EQ(colours, (std::vector<std::string>{"181B22", "181B22", "22686E", "282D38"})) << out;
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}
