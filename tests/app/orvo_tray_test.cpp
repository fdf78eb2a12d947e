// orvo's notification-area icon on a real X server, with each kind of tray
// host a desktop may have: a StatusNotifierWatcher on a private session bus
// (the fake watcher in tests/fake), an XEmbed tray (trayer), and none. The
// test owns its Xvfb and every helper it starts, and stops each by its pid.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/app/x11_program.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using orvo_test::OrvoProgram;
using orvo_test::ProgramPopups;
using orvo_test::Shell;
using orvo_test::WaitFor;

orvo_test::Xvfb g_xvfb;

// A helper program with this process's environment, its standard output in
// a file; stopped by its pid.
class Helper {
public:
    Helper(std::vector<std::string> argv, const std::string& out) : out_(out) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Helper() { Stop(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string Output() const { return orvo_test::ReadFileBytes(out_); }
    bool Says(const std::string& text, double seconds = 10) const {
        return WaitFor([&] { return Output().find(text) != std::string::npos; }, seconds);
    }

private:
    std::string out_;
    pid_t pid_ = 0;
};

// A private session bus for one test; this process and its children use it.
// Its socket lives in a short folder of its own: a socket path has at most
// 107 bytes.
class SessionBus {
public:
    explicit SessionBus(const std::string& folder)
        : socket_(SocketFolder() + "/bus"),
          daemon_({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket_}, folder + "/dbus.out") {
        WaitFor([&] { return fs::exists(socket_); }, 10);
        address_ = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket_;
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_).c_str(), 1);
    }
    ~SessionBus() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.Stop();
        std::error_code ignored;
        fs::remove_all(fs::path(socket_).parent_path(), ignored);
    }
    bool Up() const { return fs::exists(socket_); }
    // For the program's environment.
    const std::string& address() const { return address_; }

private:
    static std::string SocketFolder() {
        char name[] = "/tmp/orvo-bus-XXXXXX";
        return mkdtemp(name) ? name : "/tmp";
    }

    std::string socket_, address_;
    Helper daemon_;
};

std::string WatcherPath() { return std::string(ORVO_SOURCE_DIR) + "/tests/fake/sni_watcher.py"; }

// The id of orvo's main window while it is mapped, else empty.
std::string MainWindow() {
    const auto windows = orvo_test::ProgramWindows();
    return windows.empty() ? std::string() : windows.front().id;
}

bool MainWindowShown(bool shown, double seconds = 30) {
    return WaitFor([&] { return MainWindow().empty() != shown; }, seconds);
}

// The item a watcher took: "SERVICE PATH" from its last "registered" line.
std::string RegisteredItem(const std::string& watcher_output) {
    std::smatch m;
    std::string last;
    std::istringstream lines(watcher_output);
    for (std::string l; std::getline(lines, l);)
        if (std::regex_match(l, m, std::regex("registered (\\S+) (\\S+)"))) last = m[1].str() + " " + m[2].str();
    return last;
}

int CountLines(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) n += l.rfind(prefix, 0) == 0;
    return n;
}

std::string ItemCall(const std::string& item, const std::string& method_and_args) {
    const std::string service = item.substr(0, item.find(' '));
    const std::string path = item.substr(item.find(' ') + 1);
    return Shell("gdbus call --session --dest " + service + " --object-path " + path + " --method " +
                 method_and_args + " 2>&1");
}

// Activations of the item as a StatusNotifierItem host sends them: `count`
// of them 100 ms apart (two make a double click), from one process so that
// a loaded machine does not stretch the gap past the double-click time.
void Activate(const std::string& item, int count) {
    const std::string service = item.substr(0, item.find(' '));
    const std::string path = item.substr(item.find(' ') + 1);
    Shell("/usr/bin/python3 -c '"
          "import sys, time\n"
          "from gi.repository import Gio, GLib\n"
          "bus = Gio.bus_get_sync(Gio.BusType.SESSION)\n"
          "for i in range(int(sys.argv[3])):\n"
          "    if i: time.sleep(0.1)\n"
          "    bus.call_sync(sys.argv[1], sys.argv[2], \"org.kde.StatusNotifierItem\", \"Activate\",\n"
          "                  GLib.Variant(\"(ii)\", (0, 0)), None, 0, -1, None)\n"
          "' " + service + " " + path + " " + std::to_string(count) + " 2>&1");
}

void ActivateTwice(const std::string& item) { Activate(item, 2); }

// Past the double-click interval, so that the next click starts afresh.
void PastDoubleClick() { usleep(700 * 1000); }

class OrvoTray : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = orvo_test::TempDir("orvo-tray");
        bus_ = std::make_unique<SessionBus>(folder_);
        ASSERT_TRUE(bus_->Up());
    }
    void TearDown() override { bus_.reset(); }

    std::unique_ptr<OrvoProgram> StartOrvo(const std::vector<std::string>& settings = {}) {
        // "-Startup": the window without a file to play.
        return std::make_unique<OrvoProgram>(ORVO_PATH, std::vector<std::string>{"-Startup"},
                                             std::vector<std::string>{bus_->address()}, settings);
    }

    std::unique_ptr<Helper> StartWatcher(const std::string& name) {
        auto watcher = std::make_unique<Helper>(std::vector<std::string>{"/usr/bin/python3", WatcherPath()},
                                                folder_ + "/" + name + ".out");
        EXPECT_TRUE(watcher->Says("ready")) << watcher->Output();
        return watcher;
    }

    std::string folder_;
    std::unique_ptr<SessionBus> bus_;
};

TEST_F(OrvoTray, AStatusNotifierHostTakesTheIconWithItsTipAndDoubleClicksToggleTheWindow) {
    auto watcher = StartWatcher("watcher");
    auto orvo = StartOrvo();
    ASSERT_TRUE(watcher->Says("registered ", 30)) << watcher->Output();
    const std::string item = RegisteredItem(watcher->Output());
    EXPECT_NE(ItemCall(item, "org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip")
                  .find("'Orvo播放器'"),
              std::string::npos);
    ASSERT_TRUE(MainWindowShown(true, 30));

    ActivateTwice(item);
    EXPECT_TRUE(MainWindowShown(false));
    PastDoubleClick();
    ActivateTwice(item);
    EXPECT_TRUE(MainWindowShown(true));
    EXPECT_TRUE(orvo->Running());

    // The desktop's tray restarts: the icon comes back once, and still works.
    watcher.reset();
    auto again = StartWatcher("watcher-again");
    ASSERT_TRUE(again->Says("registered ", 30)) << again->Output();
    usleep(2000 * 1000);  // time for a second registration, if one were coming
    EXPECT_EQ(CountLines(again->Output(), "registered "), 1) << again->Output();
    const std::string items =
        Shell("gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher "
              "--method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "
              "RegisteredStatusNotifierItems 2>&1");
    EXPECT_EQ(std::count(items.begin(), items.end(), '/'), 1) << items;
    PastDoubleClick();
    ActivateTwice(RegisteredItem(again->Output()));
    EXPECT_TRUE(MainWindowShown(false));

    // A single click opens the menu; the session ending while it is up still
    // ends the program, which saves everything as it goes.
    PastDoubleClick();
    const int windows = ProgramPopups();
    Activate(RegisteredItem(again->Output()), 1);
    EXPECT_TRUE(WaitFor([&] { return ProgramPopups() > windows; }, 30));
    EXPECT_EQ(orvo->Stop(), 0);
}

TEST_F(OrvoTray, HiddenAtStartIntoATrayThatIsThereAndBroughtBackFromIt) {
    auto watcher = StartWatcher("watcher");
    auto orvo = StartOrvo({"main.show-trayicon=1", "main.hide-startup=1"});
    ASSERT_TRUE(watcher->Says("registered ", 30)) << watcher->Output();
    EXPECT_FALSE(MainWindowShown(true, 3));
    ActivateTwice(RegisteredItem(watcher->Output()));
    EXPECT_TRUE(MainWindowShown(true));
    EXPECT_EQ(orvo->Stop(), 0);
}

// The icon trayer embedded: "SIZExSIZE+X+Y" of its window on the screen.
struct IconPlace {
    int x = -1, y = -1, width = 0, height = 0;
};

IconPlace EmbeddedIcon() {
    // The icon is the program's smallest window named "orvo": the one inside
    // the tray panel (the program's other windows are far larger).
    const std::regex line(R"re("orvo": \("orvo" "orvo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
    constexpr int kLargestIcon = 64;
    std::istringstream tree(Shell("xwininfo -root -tree 2>/dev/null"));
    for (std::string l; std::getline(tree, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        const IconPlace place{std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[1]), std::stoi(m[2])};
        if (place.width <= kLargestIcon && place.height <= kLargestIcon) return place;
    }
    return {};
}

TEST_F(OrvoTray, AnXEmbedTrayTakesTheIconAndADoubleClickTogglesTheWindow) {
    // The tray must stand before orvo looks for it; a trayer that never shows
    // its panel (it happened once on a loaded machine) is started again.
    std::unique_ptr<Helper> trayer;
    for (int attempt = 0; attempt < 3; ++attempt) {
        trayer = std::make_unique<Helper>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                                     "64", "--heighttype", "pixel", "--height", "32", "--SetDockType", "false"},
            folder_ + "/trayer.out");
        if (WaitFor([] { return Shell("xwininfo -root -tree 2>/dev/null").find("(\"panel\" \"trayer\")") !=
                                 std::string::npos; },
                    10))
            break;
        trayer.reset();
    }
    ASSERT_TRUE(trayer) << "no tray panel: " << Shell("xwininfo -root -tree");
    auto orvo = StartOrvo();
    ASSERT_TRUE(MainWindowShown(true, 30));
    IconPlace icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = EmbeddedIcon()).width > 0; }, 20)) << Shell("xwininfo -root -tree");
    const std::string double_click = "xdotool mousemove " + std::to_string(icon.x + icon.width / 2) + " " +
                                     std::to_string(icon.y + icon.height / 2) + " click --repeat 2 --delay 80 1";
    Shell(double_click);
    EXPECT_TRUE(MainWindowShown(false));
    PastDoubleClick();
    Shell(double_click);
    EXPECT_TRUE(MainWindowShown(true));
    EXPECT_EQ(orvo->Stop(), 0);
    trayer->Stop();
}

TEST_F(OrvoTray, WithoutAHostHidingMinimisesAndTheWindowStaysReachable) {
    // Shown at start although asked to hide: there is no tray to come back from.
    auto orvo = StartOrvo({"main.show-trayicon=1", "main.hide-startup=1"});
    ASSERT_TRUE(MainWindowShown(true, 30));
    const std::string window = MainWindow();
    // The request to iconify goes to the root window, for a window manager.
    Helper xev({"xev", "-root", "-event", "structure"}, folder_ + "/xev.out");
    usleep(500 * 1000);
    const std::string send = "HOME=" + orvo->home() + " XDG_RUNTIME_DIR=" + orvo->runtime() + " " +
                             std::string(ORVO_APP_PATH) + " send command 32881 2>&1";
    EXPECT_EQ(Shell(send), "command 32881 result 0\n");
    const std::regex iconify("window " + window + ",\\s+message_type 0x[0-9a-f]+ \\(WM_CHANGE_STATE\\)");
    EXPECT_TRUE(WaitFor([&] { return std::regex_search(xev.Output(), iconify); }, 10)) << xev.Output();
    usleep(500 * 1000);
    EXPECT_EQ(MainWindow(), window);
    EXPECT_EQ(orvo->Stop(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!g_xvfb.Start("800x600x24")) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        // CI installs Xvfb: there a missing server is a failure, not a skip.
        return std::getenv("CI") ? 1 : 0;
    }
    const int code = RUN_ALL_TESTS();
    g_xvfb.Stop();
    return code;
}
