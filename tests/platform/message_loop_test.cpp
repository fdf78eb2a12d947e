/*
 * Checks that MessageLoop delivers window messages both when Qt's event loop drives the queue and
 * on a plain thread without Qt. Handlers and filters record what they see in locals, and the tests
 * compare these once Run has returned. Each Run ends through a quit message, whose code becomes
 * its result. The first test attaches the calling thread's queue to Qt, and the cases with timers,
 * sends from other threads and nested loops look at what that shared loop must serve.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window/message_loop.h"
#include "platform/window/message_queue.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;
using Clock = std::chrono::steady_clock;

namespace {

// Writes its id into a list shared with other filters, so the list shows the order in which they
// ran. Returning true swallows the message: later filters and the window do not get it. The list
// is borrowed and must outlive the filter.
class RecordingFilter : public MessageFilter {
public:
    RecordingFilter(std::vector<int>* calls, int id, UINT swallow) : calls_(calls), id_(id), swallow_(swallow) {}
    bool PreTranslateMessage(MSG* msg) override {
        // Messages below WM_USER, such as timers, pass unrecorded, so that they cannot disturb the
        // expected lists.
        if (msg->message < WM_USER) return false;
        calls_->push_back(id_);
        return msg->message == swallow_;
    }

private:
    std::vector<int>* calls_;
    int id_;
    UINT swallow_;
};

}  // namespace

TEST(MessageLoop, QtDrivesTheUiQueueAndQuitEndsRun) {
    ASSERT_TRUE(AttachQueueToQt());
    MessageLoop loop;
    std::vector<int> order;
    FnWindow w([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            order.push_back(static_cast<int>(wparam));
            if (wparam == 3) PostQuitMessage(7);
        }
        return 0;
    });
    HWND hwnd = w.CreateMessageOnly();
    // Window messages and Qt's own events share the one loop.
    bool qt_timer_fired = false;
    // Fires once the Qt loop is running. By then 1 and 2 are already queued, so 3 comes last, and
    // its handler posts the quit.
    QTimer::singleShot(0, [&] {
        qt_timer_fired = true;
        PostMessage(hwnd, WM_USER, 3, 0);
    });
    PostMessage(hwnd, WM_USER, 1, 0);
    // Joined at once, so that 2 is in the queue after 1 and before Run starts.
    std::thread([&] { PostMessage(hwnd, WM_USER, 2, 0); }).join();
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_TRUE(qt_timer_fired);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // A quit posted to the thread from elsewhere ends the next Run.
    DWORD ui = GetCurrentThreadId();
    std::thread([&] { PostThreadMessage(ui, WM_QUIT, 4, 0); }).join();
    EXPECT_EQ(loop.Run(), 4);
}

// The sender thread blocks in SendMessage until loop.Run() serves it, so the reply proves that
// sends get through while Qt drives the queue.
TEST(MessageLoop, CrossThreadSendsAndTimersAreServedByQt) {
    MessageLoop loop;
    DWORD handled_on = 0;
    std::atomic<int> ticks{0};
    FnWindow w([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        // The tests run left to right, so `ticks` counts this timer's messages and nothing else.
        if (msg == WM_TIMER && wparam == 1 && ++ticks == 5) KillTimer(w.hwnd(), 1);
        if (msg == WM_USER) {
            handled_on = GetCurrentThreadId();
            return 99;
        }
        return 0;
    });
    HWND hwnd = w.CreateMessageOnly();
    ASSERT_EQ(SetTimer(hwnd, 1, 15), 1u);
    LRESULT reply = 0;
    std::thread sender([&] {
        reply = SendMessage(hwnd, WM_USER, 0, 0);
        // Five ticks of 15 ms take about 75 ms, so the rest of the 200 ms would show a sixth. On a
        // slow machine the loop below waits up to 500 * 10 ms more for the fifth.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 500 && ticks < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PostMessage(hwnd, WM_USER + 1, 0, 0);
        PostQuitMessage(0);  // the sender's own queue: no effect here
        PostThreadMessage(GetWindowThreadProcessId(hwnd, nullptr), WM_QUIT, 0, 0);
    });
    auto t0 = Clock::now();
    loop.Run();
    sender.join();
    EXPECT_EQ(reply, 99);
    EXPECT_EQ(handled_on, GetCurrentThreadId());
    EXPECT_EQ(ticks.load(), 5);  // killed after five: no sixth
    // Run cannot end before the sender's 200 ms sleep is over; 190 leaves some margin.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(190));
}

TEST(MessageLoop, FiltersRunLastAddedFirstAndNotInNestedLoops) {
    MessageLoop loop;
    std::vector<int> calls;
    RecordingFilter first(&calls, 1, WM_USER + 1), second(&calls, 2, WM_USER + 2);
    EXPECT_TRUE(loop.AddMessageFilter(&first));
    EXPECT_TRUE(loop.AddMessageFilter(&second));
    EXPECT_FALSE(loop.AddMessageFilter(&second));
    EXPECT_EQ(MessageLoop::Current(), &loop);

    std::vector<UINT> dispatched;
    std::vector<int> calls_in_nested;
    std::atomic<bool> sent_served_in_nested{false};
    // Declared ahead of the handler, which captures it by reference and posts to it; it gets its
    // value before any message is posted.
    HWND hwnd = nullptr;
    FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg < WM_USER) return 0;
        dispatched.push_back(msg);
        if (msg == WM_USER + 3) {
            // A modal loop inside a handler: messages still flow, filters do not run.
            size_t before = calls.size();
            QEventLoop nested;
            PostMessage(hwnd, WM_USER + 4, 0, 0);
            std::thread helper([&] {
                SendMessage(hwnd, WM_USER + 5, 0, 0);
                // Queued, so the quit runs on the thread that owns `nested`. The send before it
                // has returned by then, so WM_USER + 5 was handled while the nested loop ran.
                QMetaObject::invokeMethod(&nested, [&] { nested.quit(); }, Qt::QueuedConnection);
            });
            nested.exec();
            helper.join();
            calls_in_nested.assign(calls.begin() + static_cast<long>(before), calls.end());
            // Posted after the nested loop has ended, so the outer loop takes it and both filters
            // see it: the last 2, 1 in `calls`.
            PostMessage(hwnd, WM_USER + 6, 0, 0);
        }
        if (msg == WM_USER + 5) sent_served_in_nested = true;
        if (msg == WM_USER + 6) PostQuitMessage(0);
        return 0;
    });
    hwnd = w.CreateMessageOnly();
    for (UINT m : {WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3}) PostMessage(hwnd, m, 0, 0);
    loop.Run();
    // WM_USER: both filters pass (second first); +1 swallowed by first; +2 by second.
    EXPECT_EQ(calls, (std::vector<int>{2, 1, 2, 1, 2, 2, 1, 2, 1}));
    EXPECT_TRUE(calls_in_nested.empty());
    EXPECT_TRUE(sent_served_in_nested.load());
    // The send and the post inside the nested loop may come in either order.
    ASSERT_EQ(dispatched.size(), 5u);
    // Puts the two messages of the nested loop into one fixed order before comparing.
    if (dispatched[2] == WM_USER + 5) std::swap(dispatched[2], dispatched[3]);
    EXPECT_EQ(dispatched, (std::vector<UINT>{WM_USER, WM_USER + 3, WM_USER + 4, WM_USER + 5, WM_USER + 6}));
    EXPECT_TRUE(loop.RemoveMessageFilter(&first));
    EXPECT_FALSE(loop.RemoveMessageFilter(&first));
}

// The worker's messages are WM_USER, + 1, WM_USER and + 2. The filter sees all four and swallows +
// 1; the window counts WM_USER twice, and that 2 comes back as the exit code.
TEST(MessageLoop, PlainLoopOnAThreadWithoutQt) {
    std::vector<int> calls;
    int result = -1;
    std::thread worker([&] {
        // Attaching is refused on this thread, and the loop must work all the same.
        EXPECT_FALSE(AttachQueueToQt());
        MessageLoop loop;
        RecordingFilter f(&calls, 1, WM_USER + 1);
        loop.AddMessageFilter(&f);
        int seen = 0;
        FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER) ++seen;
            if (msg == WM_USER + 1) ADD_FAILURE() << "the filter swallows this one";
            if (msg == WM_USER + 2) PostQuitMessage(seen);
            return 0;
        });
        HWND hwnd = w.CreateMessageOnly();
        for (UINT m : {WM_USER, WM_USER + 1, WM_USER, WM_USER + 2}) PostMessage(hwnd, m, 0, 0);
        result = loop.Run();
    });
    worker.join();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(calls.size(), 4u);
}
