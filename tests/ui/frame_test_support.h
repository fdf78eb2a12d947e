// A skinned frame for the tests that records what reaches its own map, and
// helpers that drive it with Qt input events and read its painted pixels.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/gdi/qt_bridge.h"
#include "platform/widgets/widget_windows.h"
#include "tests/ui/frame_theme.h"
#include "ui/frame/dream_frame.h"

namespace frame_test {

// Turns the messages that reach a frame's own handler into text lines in log, and drives the frame
// with Qt events sent to the widget behind hwnd(). A test creates the frame first, then calls the
// input helpers and compares log, the counters or Pixel with what it expects. The constructor
// argument picks the theme window, 31 by default.
class TestFrame : public Skin::DreamFrame<TestFrame> {
public:
    explicit TestFrame(int kind = 31) : kind_(kind) {}
    // Runs while log and the counters still exist, so messages sent during the teardown can still
    // be recorded.
    ~TestFrame() override { DestroyWindow(); }
    int ThemeWindow() const { return kind_; }

    void OnTheme(Skin::ISkinScheme* scheme) {
        FitToBackground(scheme);
        ++theme_hooks;
    }

    platform::BOOL ProcessFrameMessage(platform::HWND, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result) {
        using namespace platform;
        // Zero is the answer on every path. Commands, scrolls, notifications and system commands
        // return TRUE; the move and position messages are recorded but return FALSE.
        result = 0;
        switch (msg) {
        case WM_COMMAND:
            log.push_back("command " + std::to_string(LOWORD(wparam)));
            return TRUE;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The high word is read as signed, so 0xFFFF logs as -1. A request other than
            // SB_THUMBTRACK logs as endscroll.
            log.push_back(std::string(msg == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(lparam) + " " +
                          std::to_string(static_cast<int16_t>(HIWORD(wparam))) +
                          (LOWORD(wparam) == SB_THUMBTRACK ? " thumbtrack" : " endscroll"));
            return TRUE;
        case WM_NOTIFY:
            log.push_back("notify " + std::to_string(reinterpret_cast<NMHDR*>(lparam)->idFrom) + " selchange");
            return TRUE;
        case WM_SYSCOMMAND:
            // The system uses the low four bits itself, so they are masked off: 0xF062 still
            // counts as SC_CLOSE, 0xF060.
            log.push_back((wparam & 0xFFF0) == SC_CLOSE ? "syscommand close" : "syscommand minimize");
            return TRUE;
        case WM_ENTERSIZEMOVE:
            log.push_back("enter move");
            return FALSE;
        case WM_EXITSIZEMOVE:
            log.push_back("exit move");
            return FALSE;
        case WM_WINDOWPOSCHANGING:
            ++changing;
            return FALSE;
        default:
            return FALSE;
        }
    }

    QWidget* widget() const { return platform::WidgetOfWindow(hwnd()); }
    void Press(int x, int y) { QTest::mousePress(widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    void Release(int x, int y) { QTest::mouseRelease(widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y)); }
    void Move(int x, int y) { QTest::mouseMove(widget(), QPoint(x, y)); }
    void Click(int x, int y) {
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget(), &leave);
    }
    // The painted colour at a client point, as 0xRRGGBB.
    uint32_t Pixel(int x, int y) {
        // Flushes pending painting first, so the buffer shows the current state.
        platform::UpdateWindow(hwnd());
        const QImage* image = platform::WindowBackBuffer(hwnd());
        // The fallback is wider than 24 bits, so a missing buffer matches no masked colour.
        return image ? image->pixel(x, y) & 0xFFFFFFu : 0xDEADBEEFu;
    }
    platform::RECT WindowRect() const {
        platform::RECT rc;
        platform::GetWindowRect(hwnd(), &rc);
        return rc;
    }

    std::vector<std::string> log;
    int theme_hooks = 0;
    int changing = 0;

private:
    int kind_;
};

}  // namespace frame_test
