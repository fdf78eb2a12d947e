// The options dialog through orvo-window, as a script drives it in a
// private freedesktop environment: what reaches the settings and when, the
// choosers answered, the file types carried out on the real desktop files
// (xdg-mime agrees), the recommended lists from the fake music service, and
// under a real X server a picture of every page that shows its text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/base/script_server.h"
#include "tests/support/private_xdg.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

struct ToolRun {
    std::string out;
    int code = 0;
};

std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) pclose(pipe);
    return out;
}

// orvo-window in this process's environment (the private one) on the given
// Qt platform.
ToolRun Window(const std::string& args, const std::string& script, const std::string& platform = "offscreen") {
    std::string cmd = "QT_QPA_PLATFORM=" + platform + " " + std::string(ORVO_WINDOW_PATH) + " " + args +
                      " --script '" + script + "'";
    ToolRun run;
    FILE* pipe = popen((cmd + " 2>/dev/null").c_str(), "r");
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) run.out += buf;
    const int status = pipe ? pclose(pipe) : -1;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The lines that begin with one of the prefixes, in printed order.
std::vector<std::string> Told(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        for (const char* prefix : {"set ", "page-apply ", "closed ", "dialog ", "assoc ", "row "})
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

std::string DefaultFor(const std::string& type) {
    std::string answer = Capture("xdg-mime query default " + type);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
    return answer;
}

class OptionsWindow : public ::testing::Test {
protected:
    void SetUp() override { xdg_ = orvo_test::MakePrivateXdg("options-window"); }
    orvo_test::PrivateXdg xdg_;
};

// What each script makes the dialog tell, in order; the keys start at "0".
TEST_F(OptionsWindow, ScriptsAndWhatReachesTheSettings) {
    const std::string zeros = "--set main.hide-startup=0 --set main.startup-play=0 --set main.save-dir=/music/old ";
    struct Case {
        const char* name;
        std::string args;
        std::string script;
        std::vector<std::string> told;
    } cases[] = {
        {"cancel writes nothing", zeros + "options 0", "check 2088 1; click 2", {"closed 2"}},
        {"OK writes exactly the changed keys, a tick taken back as 0",
         zeros + "options 0",
         "check 2088 1; check 2127 1; check 2127 0; click 1",
         {"set main.hide-startup 1", "set main.startup-play 0", "page-apply 0", "closed 1"}},
        {"the save folder only from the chooser",
         zeros + "options 0",
         "answer-folder cancel; click 1017; answer-folder /music/新; click 1017; type 1015 /typed; click 1",
         {"dialog folder 选择保存目录", "dialog folder 选择保存目录", "set main.save-dir /music/新", "page-apply 0",
          "closed 1"}},
        {"a colour reported once it differs",
         "--set lyrics.text-color=0xccbbaa options 1",
         "answer-color AABBCC; click 1155; answer-color 102030; click 1157; click 6; click 2",
         {"dialog color ", "dialog color ", "set lyrics.background 0x302010", "page-apply 1", "closed 2"}},
        {"apply runs the own work of every page made, in page order",
         zeros + "options 4",
         "down 60 20; up 60 20; check 2088 1; down 60 44; up 60 44; click 6; click 1",
         {"set main.hide-startup 1", "page-apply 0", "page-apply 1", "page-apply 4", "closed 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Window(c.args, c.script);
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(Told(run.out), c.told) << run.out;
    }
}

// Page 3 rewrites its keys from what the desktop does on opening; the
// choices are carried out on Apply, and xdg-mime agrees after each step.
TEST_F(OptionsWindow, FileTypesTakenAndGivenBack) {
    const std::string args = "--set main.asso-wma=1 options 3 --program " + xdg_.program;
    const ToolRun run = Window(args, "assoc; check 1026 1; check 1028 1; check 1025 1; check 1025 0; click 6; assoc; "
                                 "check 1026 0; click 1; assoc");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> expected = {
        // On opening: the keys tell the truth, even the one that claimed wma.
        "set main.asso-wma 0", "set main.asso-mp3 0", "set main.asso-rm 0", "set main.asso-ogg 0",
        "assoc .wma no", "assoc .mp3 no", "assoc .rm no", "assoc .ogg no",
        // Apply: the pending keys in key order, the page's work, the keys put right.
        "set main.asso-mp3 1", "set main.asso-ogg 1", "set main.asso-wma 0",
        "set main.asso-wma 0", "set main.asso-mp3 1", "set main.asso-rm 0", "set main.asso-ogg 1", "page-apply 3",
        "assoc .wma no", "assoc .mp3 yes", "assoc .rm no", "assoc .ogg yes",
        // OK with mp3 unticked gives it back.
        "set main.asso-mp3 0", "set main.asso-ogg 1", "set main.asso-wma 0",
        "set main.asso-wma 0", "set main.asso-mp3 0", "set main.asso-rm 0", "set main.asso-ogg 1", "page-apply 3",
        "closed 1", "assoc .wma no", "assoc .mp3 no", "assoc .rm no", "assoc .ogg yes"};
    EXPECT_EQ(Told(run.out), expected) << run.out;
    EXPECT_EQ(DefaultFor("audio/ogg"), "orvo.desktop");
    EXPECT_EQ(DefaultFor("audio/x-vorbis+ogg"), "orvo.desktop");
    EXPECT_NE(DefaultFor("audio/mpeg"), "orvo.desktop");
    EXPECT_NE(DefaultFor("audio/x-ms-wma"), "orvo.desktop");
}

const char kService[] = R"({
  "index": {"lists": [
    {"title": "热门", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "经典", "link": "/xml/gone.xml", "unique_id": "2", "count": "7"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}]},
  "answers": {"/xml/gone.xml": {"status": 404}}
})";

TEST_F(OptionsWindow, RecommendedListsTickedFetchedAndGivenUp) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(server.port(), 0);
    const ToolRun run = Window("--service list-index=" + server.Url("/") + " options 2",
                           "until-cell 1022 1 3 已获取; rows 1022; check 1022 0 1; check 1022 1 1; "
                           "until-cell 1022 1 3 获取失败; until-cell 1022 0 3 已获取; rows 1022; "
                           "check 1022 0 0; until-cell 1022 0 3 未获取; rows 1022; click 2");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> expected = {
        "row 1022 0 unchecked 1 热门 2 已获取", "row 1022 1 unchecked 2 经典 7 已获取",
        "row 1022 0 checked 1 热门 2 已获取",   "row 1022 1 checked 2 经典 7 获取失败",
        "row 1022 0 unchecked 1 热门 2 未获取", "row 1022 1 checked 2 经典 7 获取失败",
        "closed 2"};
    EXPECT_EQ(Told(run.out), expected) << run.out;
}

// No index to show: the line under the list says why, and nothing is asked
// of a service that has no address.
TEST_F(OptionsWindow, RecommendedListsSayWhyThereAreNone) {
    orvo_test::RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    struct Case {
        const char* name;
        std::string address;
        std::string said;
    } cases[] = {
        {"no service", "http://list-index.invalid:80/", "定制列表服务尚未设置。"},
        {"a service that is down", refusing.Url() + "/", "获取定制列表失败，请检查网络连接后重试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Window("--service list-index=" + c.address + " options 2",
                                   "until 1023 " + c.said + "; rows 1022; click 2");
        EXPECT_EQ(run.code, 0) << run.out;
        EXPECT_NE(run.out.find("rows 1022 0"), std::string::npos) << run.out;
    }
}

// Under a real X server: every page as a picture, its page named and
// selected in the list and its own texts drawn.
TEST_F(OptionsWindow, EveryPageOnARealXServerShowsItsText) {
    orvo_test::Xvfb xvfb;
    if (!xvfb.Start("800x600x24")) {
        if (std::getenv("CI")) FAIL() << "Xvfb could not be started";
        GTEST_SKIP() << "no Xvfb here";
    }
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(server.port(), 0);
    const std::string dir = orvo_test::TempDir("options-window-pages");
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        const std::string png = dir + "/options-page-" + std::to_string(page) + ".png";
        const std::string wait = page == 2 ? "until-cell 1022 1 3 已获取; " : "";
        const ToolRun run = Window("--service list-index=" + server.Url("/") + " options " + std::to_string(page),
                               wait + "png " + png, "xcb");
        ASSERT_EQ(run.code, 0) << run.out;
        QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(480, 340));
        // The page's row in the list: filled and bordered, its name in white.
        const int top = 8 + 24 * page;
        EXPECT_EQ(image.pixelColor(10, top + 1).rgb() & 0xFFFFFF, 0x7896E2u);
        EXPECT_EQ(image.pixelColor(13, top + 3).rgb() & 0xFFFFFF, 0x306BC6u);
        int white = 0;
        for (int x = 11; x < 109; ++x)
            for (int y = top + 1; y < top + 23; ++y) white += image.pixelColor(x, y).lightness() > 200;
        EXPECT_GT(white, 20) << "the page's name";
        // The page itself has text on it.
        int dark = 0;
        for (int x = 120; x < 470; ++x)
            for (int y = 40; y < 300; ++y) dark += image.pixelColor(x, y).lightness() < 100;
        EXPECT_GT(dark, 100) << "the page's texts";
    }
}

}  // namespace
