// The manual window clock: timers fire only when it is advanced, each at its
// due time and in order, with what they post handled before the next one;
// and the process-wide registered message numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/message_loop.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;

namespace {

constexpr UINT kPosted = WM_APP + 7;

struct Recorder {
    ManualClock* clock = nullptr;
    std::vector<std::string> events;
    HWND hwnd = nullptr;

    // Puts the elapsed milliseconds before the event, so one comparison checks both order and
    // time.
    void Note(const std::string& what) { events.push_back(std::to_string(clock->Elapsed()) + " " + what); }
};

TEST(ManualClock, TimersFireAtTheirDueTimesInOrderWithTheirPostsHandledBetween) {
    MessageLoop loop;
    ManualClock clock;
    Recorder r{&clock, {}, nullptr};
    FnWindow window([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) {
            r.Note("timer " + std::to_string(wparam));
            if (wparam == 2) {
                // Timers repeat until killed. Timer 3, set at 250 with 40 ms, is due at 290 and
                // would come again at 330 if its own branch did not kill it.
                KillTimer(r.hwnd, 2);
                PostMessage(r.hwnd, kPosted, 0, 0);
                SetTimer(r.hwnd, 3, 40);  // due at 290, inside this advance
            }
            if (wparam == 3) KillTimer(r.hwnd, 3);
        } else if (msg == kPosted) {
            r.Note("posted");
        }
        return 0;
    });
    // The handler reads r.hwnd, so it is filled in before any timer or post can run.
    r.hwnd = window.CreateMessageOnly();
    ASSERT_NE(r.hwnd, nullptr);
    SetTimer(r.hwnd, 1, 100);
    SetTimer(r.hwnd, 2, 250);

    clock.Advance(99);
    EXPECT_TRUE(r.events.empty()) << "nothing is due before 100 ms";
    clock.Advance(1);
    // A single step from 100 to 400 must stop at each due time on the way. Jumping to the end
    // first would stamp every event with 400.
    clock.Advance(300);
    KillTimer(r.hwnd, 1);
    const std::vector<std::string> expected = {"100 timer 1", "200 timer 1", "250 timer 2", "250 posted",
                                               "290 timer 3", "300 timer 1", "400 timer 1"};
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(clock.Elapsed(), 400u);
}

TEST(ManualClock, StandsStillWithoutAdvanceAndPostsAreHandledOnAdvance) {
    MessageLoop loop;
    ManualClock clock;
    int timers = 0, posts = 0;
    FnWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_TIMER) ++timers;
        if (msg == kPosted) ++posts;
        return 0;
    });
    HWND hwnd = window.CreateMessageOnly();
    SetTimer(hwnd, 9, 10);
    PostMessage(hwnd, kPosted, 0, 0);
    const WindowClockTime before = WindowClockNow();
    // Handles the waiting post without moving the clock, so the 10 ms timer stays silent however
    // long this takes in real time.
    SettleMessageQueue();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(timers, 0);
    EXPECT_EQ(WindowClockNow(), before);
    clock.Advance(0);
    EXPECT_EQ(timers, 0);
    // 35 ms cover the due times 10, 20 and 30; the next would be 40. Missed periods are not merged
    // into one message.
    clock.Advance(35);
    EXPECT_EQ(timers, 3);
}

TEST(RegisterWindowMessage, OneNumberPerNameWhateverTheCaseFromTheSharedRange) {
    const UINT tray = RegisterWindowMessage(L"WM_TRAYICON");
    const UINT created = RegisterWindowMessage(L"TaskbarCreated");
    // Windows reserves 0xC000 to 0xFFFF for registered messages, so they cannot meet the WM_APP
    // numbers, which end at 0xBFFF.
    EXPECT_GE(tray, 0xC000u);
    EXPECT_LE(tray, 0xFFFFu);
    EXPECT_GE(created, 0xC000u);
    EXPECT_NE(tray, created);
    EXPECT_EQ(RegisterWindowMessage(L"wm_trayicon"), tray);
    EXPECT_EQ(RegisterWindowMessage(L"TaskbarCreated"), created);
    // Zero is the failure value, given for an empty name and for null.
    EXPECT_EQ(RegisterWindowMessage(L""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

}  // namespace
