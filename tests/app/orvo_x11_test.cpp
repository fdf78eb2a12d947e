// orvo on a real X server: started with a file, it maps its main window at
// the default theme's size and place, cut by the theme's region, with the
// program's title and icon, and plays the file through the PulseAudio test
// daemon's null sink. The test owns its Xvfb and stops it by its pid.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

orvo_test::Xvfb g_xvfb;

// The main window of the default theme: its place and size.
constexpr int kLeft = 200, kTop = 120, kWidth = 360, kHeight = 150;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct XWindow {
    std::string id;
    std::string title;
    int width = 0, height = 0, x = 0, y = 0;
};

// The mapped top-level windows whose title ends with the program's name.
std::vector<XWindow> ProgramWindows() {
    std::vector<XWindow> found;
    const std::regex line(R"re((0x[0-9a-f]+) "(.*音乐Orvo)":.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re");
    std::istringstream tree(Shell("xwininfo -root -children 2>/dev/null"));
    for (std::string l; std::getline(tree, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        const std::string id = m[1];
        if (Shell("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") == std::string::npos) continue;
        found.push_back({id, m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
    }
    return found;
}

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        root_ = orvo_test::TempDir("orvo-x11");
        const std::string home = root_ + "/home";
        fs::create_directories(root_ + "/run");
        fs::permissions(root_ + "/run", fs::perms::owner_all);
        fs::create_directories(home);
        env_ = {"HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_MUSIC_DIR=" + home + "/Music",
                "XDG_RUNTIME_DIR=" + root_ + "/run",
                "PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
                "DISPLAY=" + g_xvfb.display(),
                "QT_QPA_PLATFORM=xcb",
                "PULSE_SERVER=" + std::string(ORVO_TEST_PULSE_SERVER),
                "LANG=C.UTF-8"};
        if (const char* conf = getenv("PULSE_CLIENTCONFIG")) env_.push_back("PULSE_CLIENTCONFIG=" + std::string(conf));
        out_ = root_ + "/out.txt";
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>(ORVO_PATH)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env_) envp.push_back(e.data());
            envp.push_back(nullptr);
            if (!freopen(out_.c_str(), "w", stdout)) _exit(126);
            execve(ORVO_PATH, argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Program() { Stop(); }

    // SIGTERM, as a session ending sends it; the exit code, or -1.
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    std::string Output() const { return ReadFile(out_); }
    double SecondsSinceStart() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

private:
    std::string root_, out_;
    std::vector<std::string> env_;
    pid_t pid_ = 0;
    Clock::time_point started_;
};

template <typename F>
bool WaitFor(F ready, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

uint32_t ScreenPixel(const QImage& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; }

}  // namespace

TEST(OrvoX11, StartsWithAFileMapsItsShapedWindowAndPlays) {
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_cbr128_44k_joint.mp3";
    ASSERT_TRUE(fs::exists(media));
    Program orvo({media});
    std::optional<XWindow> window;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const XWindow& w : ProgramWindows())
                if (w.width == kWidth && w.height == kHeight) window = w;
            return window.has_value() || !orvo.Running();
        },
        30));
    ASSERT_TRUE(window) << orvo.Output();
    std::printf("mapped after %.2f s\n", orvo.SecondsSinceStart());
    EXPECT_EQ(window->x, kLeft);
    EXPECT_EQ(window->y, kTop);

    // The title and the icon, as the desktop sees them.
    const std::string props = Shell("xprop -id " + window->id + " _NET_WM_NAME _NET_WM_ICON 2>/dev/null");
    EXPECT_NE(props.find("音乐Orvo"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << props.substr(0, 200);

    // The region: the theme's key-coloured corner shows the root behind it.
    ASSERT_TRUE(orvo.Running());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.copy(kLeft - 10, kTop - 10, kWidth + 20, kHeight + 20)
        .save(QString::fromStdString(orvo_test::TempDir("orvo-x11-shot") + "/main.png"));
    EXPECT_EQ(ScreenPixel(shot, kLeft, kTop), 0x000000u);
    EXPECT_EQ(ScreenPixel(shot, kLeft + kWidth - 1, kTop + kHeight - 1), 0x000000u);
    EXPECT_NE(ScreenPixel(shot, kLeft + kWidth / 2, kTop + kHeight - 3), 0x000000u);
    EXPECT_NE(ScreenPixel(shot, kLeft + 8, kTop + kHeight / 2), 0x000000u);

    // The file plays, through the sound server.
    EXPECT_TRUE(WaitFor([&] { return orvo.Output().find("time_pos") != std::string::npos; }, 30)) << orvo.Output();
    const std::string inputs = Shell("pactl list short sink-inputs 2>&1");
    EXPECT_NE(inputs.find("protocol-native"), std::string::npos) << inputs;
    EXPECT_EQ(orvo.Stop(), 0);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!g_xvfb.Start("800x600x24")) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        // CI installs Xvfb: there a missing server is a failure, not a skip.
        return std::getenv("CI") ? 1 : 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 1;
    {
        QGuiApplication app(argc, argv);
        code = RUN_ALL_TESTS();
    }
    g_xvfb.Stop();
    return code;
}
