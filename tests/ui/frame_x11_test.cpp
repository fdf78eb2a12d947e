// Skinned frames on a real X server: the window region cuts the window's
// shape on screen, and drags from the background move the window. The test
// starts Xvfb on a free display and stops it by its pid.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/com/com_ptr.h"
#include "skin/skin_mgr.h"
#include "tests/support/xvfb.h"
#include "tests/ui/frame_test_support.h"

using namespace platform;
using namespace Skin;
using frame_test::TestFrame;

namespace {

orvo_test::Xvfb g_xvfb;

uint32_t ScreenPixel(int x, int y) {
    QCoreApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage();
    return shot.pixel(0, 0) & 0xFFFFFFu;
}

class X11Frame : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = frame_test::WriteFrameTheme(orvo_test::TempDir("frame-x11"));
        ASSERT_EQ(GetSkinMgr(mgr.put()), S_OK);
        ASSERT_EQ(mgr->LoadTheme((dir + "/theme.conf").c_str()), S_OK);
        ASSERT_TRUE(frame.CreateFrame(L"test.frame", L"frame", RECT{40, 30, 40, 30}));
        ShowWindow(frame.hwnd(), SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.widget()));
        QTest::qWait(100);
    }
    ComPtr<ISkinMgr> mgr;
    TestFrame frame;
};

}  // namespace

TEST_F(X11Frame, TheRegionCutsTheWindowOverTheRoot) {
    // Xvfb's root is black; the frame's corners are cut, its inside is painted.
    EXPECT_EQ(ScreenPixel(40 + 1, 30 + 1), 0x000000u);
    EXPECT_EQ(ScreenPixel(40 + 158, 30 + 58), 0x000000u);
    EXPECT_EQ(ScreenPixel(40 + 120, 30 + 30), frame_test::kBackground);
    EXPECT_EQ(ScreenPixel(40 + 140, 30 + 18), frame_test::kButton[1]);
}

TEST_F(X11Frame, DragsFromTheBackgroundAndFromAHiddenShapeMoveTheWindow) {
    struct Case {
        const char* name;
        QPoint from;
    };
    for (const Case& c : {Case{"background", {120, 30}}, Case{"hidden shape", {30, 10}}}) {
        SetWindowPos(frame.hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        QTest::qWait(50);
        frame.Move(c.from.x(), c.from.y());
        frame.Press(c.from.x(), c.from.y());
        frame.Move(c.from.x() + 30, c.from.y() + 20);
        // After the move the pointer stands at the same place in the window.
        frame.Release(c.from.x(), c.from.y());
        QTest::qWait(100);
        EXPECT_EQ(frame.WindowRect(), (RECT{70, 50, 230, 110})) << c.name;
        EXPECT_EQ(frame.widget()->geometry(), QRect(70, 50, 160, 60)) << c.name;
        EXPECT_EQ(ScreenPixel(70 + 120, 50 + 30), frame_test::kBackground) << c.name;
        EXPECT_EQ(ScreenPixel(40 + 5, 30 + 5), 0x000000u) << c.name;  // where it stood
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!g_xvfb.Start()) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        // CI installs Xvfb: there a missing server is a failure, not a skip.
        return std::getenv("CI") ? 1 : 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 1;
    {
        QApplication app(argc, argv);
        platform::EnableWidgetWindows();
        code = RUN_ALL_TESTS();
    }
    g_xvfb.Stop();
    return code;
}
