// The notification-area icon on Qt's offscreen platform (no tray host there):
// icons are made, updated and removed per window and id, and the desktop's
// clicks map to the mouse messages a Windows shell would post, on the manual
// window clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tray/tray_icon.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/backend.h"
#include "platform/window/input.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_clock.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;

namespace {

// Icon events reach the owner window as this message, with the icon id in wparam and the mouse
// message in lparam.
constexpr UINT kCallback = WM_APP + 40;
constexpr UINT kIconId = 128;

// Window and id together identify an icon, so two calls with the same window describe the same
// icon with another tip.
NOTIFYICONDATA Data(HWND hwnd, const wchar_t* tip) {
    NOTIFYICONDATA data;
    data.hWnd = hwnd;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    wcsncpy(data.szTip, tip, 127);
    return data;
}

class TrayIcon : public ::testing::Test {
protected:
    // The window has to exist before the icon is added to it. Each test then starts with one icon.
    void SetUp() override {
        hwnd_ = window_.CreateMessageOnly();
        ASSERT_NE(hwnd_, nullptr);
        NOTIFYICONDATA data = Data(hwnd_, L"Orvo播放器");
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
    }

    // Clicks arrive through the message queue, so it is settled before the log is read. The swap
    // empties the log, and the next call returns only what came after this one.
    std::vector<std::string> Messages() {
        SettleMessageQueue();
        std::vector<std::string> out;
        out.swap(seen_);
        return out;
    }

    // Members are destroyed in reverse order, so the loop, the clock and the log outlive the
    // window whose handler uses them.
    MessageLoop loop_;
    ManualClock clock_;
    std::vector<std::string> seen_;
    FnWindow window_{[this](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (msg != kCallback || wparam != kIconId) return 0;
        // Where a menu opened "at the cursor" now would open.
        GetCursorPos(&pointer_);
        switch (lparam) {
        case WM_LBUTTONUP: seen_.push_back("up"); break;
        case WM_LBUTTONDBLCLK: seen_.push_back("double"); break;
        case WM_RBUTTONUP: seen_.push_back("right"); break;
        default: seen_.push_back("other"); break;
        }
        return 0;
    }};
    HWND hwnd_ = nullptr;
    POINT pointer_{};
};

TEST_F(TrayIcon, ClicksMapToTheShellsMouseMessages) {
    const UINT interval = GetDoubleClickTime();
    // The cases below use gaps of up to 100 ms as quick clicks, which holds only if the interval
    // is longer.
    ASSERT_GT(interval, 100u);
    using A = TrayActivation;
    struct Step {
        uint32_t wait_ms;
        A how;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> messages;
    };
    // A second trigger inside the interval gives "double" and then "up", as Windows does for the
    // second press and release. The limit is exclusive: interval - 1 pairs, interval does not. A
    // pair is used up once made, so the third of three quick triggers is a plain "up", and so is a
    // trigger 30 ms after a desktop double click.
    const Case cases[] = {
        {"one trigger", {{0, A::kTrigger}}, {"up"}},
        {"two triggers 100 ms apart", {{0, A::kTrigger}, {100, A::kTrigger}}, {"up", "double", "up"}},
        {"two triggers just inside", {{0, A::kTrigger}, {interval - 1, A::kTrigger}}, {"up", "double", "up"}},
        {"two triggers the interval apart", {{0, A::kTrigger}, {interval, A::kTrigger}}, {"up", "up"}},
        {"three quick triggers", {{0, A::kTrigger}, {50, A::kTrigger}, {50, A::kTrigger}},
         {"up", "double", "up", "up"}},
        {"an XEmbed double click", {{0, A::kTrigger}, {30, A::kDoubleClick}}, {"up", "double", "up"}},
        {"a trigger after a double click", {{0, A::kDoubleClick}, {30, A::kTrigger}}, {"double", "up", "up"}},
        {"context", {{0, A::kContext}}, {"right"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.Advance(interval + 1000);  // forgets the previous case
        std::vector<std::string> all;
        for (const Step& s : c.steps) {
            clock_.Advance(s.wait_ms);
            EXPECT_TRUE(ActivateTrayIcon(hwnd_, kIconId, s.how));
            for (const std::string& m : Messages()) all.push_back(m);
        }
        EXPECT_EQ(all, c.messages);
    }
}

TEST_F(TrayIcon, TheOwnerFindsThePointerWhereTheClickOnTheIconWas) {
    // Our windows saw the pointer last inside one of them; the click on the
    // tray happened elsewhere, where the pointer is now.
    for (TrayActivation how : {TrayActivation::kContext, TrayActivation::kTrigger}) {
        // The remembered position and Qt's pointer are made to differ, so a stale (400, 214) would
        // show. The clock then moves past the interval to keep this click from pairing with an
        // earlier one.
        detail::SetCursorPosition(POINT{400, 214});
        QCursor::setPos(700, 560);
        clock_.Advance(GetDoubleClickTime() + 1000);
        ASSERT_TRUE(ActivateTrayIcon(hwnd_, kIconId, how));
        // Messages() also runs the handler that fills pointer_, so it must come before the two
        // checks below.
        EXPECT_FALSE(Messages().empty());
        EXPECT_EQ(pointer_.x, 700);
        EXPECT_EQ(pointer_.y, 560);
        POINT now{};
        GetCursorPos(&now);
        EXPECT_EQ(now.x, 700);
        EXPECT_EQ(now.y, 560);
    }
}

TEST_F(TrayIcon, AddingAgainKeepsOneIconAndDeletingEndsIt) {
    EXPECT_EQ(TrayIconTip(hwnd_, kIconId), L"Orvo播放器");
    NOTIFYICONDATA again = Data(hwnd_, L"second");
    // A second add for the same window and id succeeds and replaces the tip. No second icon is
    // made, so one delete is enough and the next one fails.
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &again));
    EXPECT_EQ(TrayIconTip(hwnd_, kIconId), L"second");
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &again));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &again));
    EXPECT_FALSE(ActivateTrayIcon(hwnd_, kIconId, TrayActivation::kTrigger));
    EXPECT_TRUE(Messages().empty());
    NOTIFYICONDATA unknown = Data(hwnd_, L"x");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &unknown));
}

TEST_F(TrayIcon, AnIconGoesWithItsWindowAndTheOffscreenDesktopHasNoHost) {
    EXPECT_FALSE(TrayHostAvailable());
    window_.DestroyWindow();
    // hwnd_ still holds the old handle value here, so both calls below use a window that is gone.
    EXPECT_FALSE(ActivateTrayIcon(hwnd_, kIconId, TrayActivation::kContext));
    NOTIFYICONDATA dead = Data(hwnd_, L"x");
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &dead));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
