// orvo on a real X server: started with a file, it maps its main window at
// the default theme's size and place, cut by the theme's region, with the
// program's title and icon, and plays the file through the PulseAudio test
// daemon's null sink. The test owns its Xvfb and stops it by its pid.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/app/x11_program.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using orvo_test::OrvoProgram;
using orvo_test::Shell;
using orvo_test::WaitFor;
using orvo_test::XWindow;

orvo_test::Xvfb g_xvfb;

// The main window of the default theme: its place and size.
constexpr int kLeft = 200, kTop = 120, kWidth = 360, kHeight = 150;

uint32_t ScreenPixel(const QImage& shot, int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; }

}  // namespace

TEST(OrvoX11, StartsWithAFileMapsItsShapedWindowAndPlays) {
    const std::string media = std::string(ORVO_TEST_MEDIA_DIR) + "/l3_cbr128_44k_joint.mp3";
    ASSERT_TRUE(fs::exists(media));
    OrvoProgram orvo(ORVO_PATH, {media});
    std::optional<XWindow> window;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const XWindow& w : orvo_test::ProgramWindows())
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
