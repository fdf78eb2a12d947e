#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/window/message_queue.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;
using orvo_test::LoopThread;
using Clock = std::chrono::steady_clock;

namespace {
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}
}  // namespace

TEST(MessageQueue, PostsArriveInOrderFromAnyThreadAndQuitEndsTheLoop) {
    std::vector<WPARAM> got;
    DWORD handler_thread = 0;
    LoopThread loop([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            got.push_back(wparam);
            handler_thread = GetCurrentThreadId();
        }
        return 0;
    });
    for (WPARAM i = 0; i < 1000; ++i) ASSERT_TRUE(PostMessage(loop.hwnd(), WM_USER, i, 0));
    loop.Stop();  // the quit comes after the posts already queued
    ASSERT_EQ(got.size(), 1000u);
    for (WPARAM i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
    EXPECT_EQ(handler_thread, loop.thread_id());
    EXPECT_NE(handler_thread, GetCurrentThreadId());
    // Its thread has ended: nothing reaches it any more.
    EXPECT_FALSE(PostThreadMessage(loop.thread_id(), WM_USER, 0, 0));
}

TEST(MessageQueue, PostsToADestroyedWindowAreDropped) {
    std::atomic<int> delivered{0};
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    FnWindow* victim = nullptr;
    HWND victim_hwnd = nullptr;
    std::promise<void> created;
    std::thread owner([&] {
        FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER) ++delivered;
            return 0;
        });
        victim = &w;
        victim_hwnd = w.CreateMessageOnly();
        created.set_value();
        start.wait();
        w.DestroyWindow();  // posts are queued but not yet dispatched
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
    });
    created.get_future().wait();
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(PostMessage(victim_hwnd, WM_USER, 0, 0));
    go.set_value();
    owner.join();
    EXPECT_EQ(delivered.load(), 0);
    EXPECT_FALSE(PostMessage(victim_hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    (void)victim;
}

TEST(MessageQueue, SendIsDirectOnTheOwnerThreadAndBlocksAcrossThreads) {
    DWORD ran_on = 0;
    FnWindow local([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        ran_on = GetCurrentThreadId();
        return msg == WM_USER ? static_cast<LRESULT>(wparam * 2) : 0;
    });
    HWND hwnd = local.CreateMessageOnly();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);  // nothing pumps here: a direct call
    EXPECT_EQ(ran_on, GetCurrentThreadId());

    std::atomic<bool> handled{false};
    LoopThread loop([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg != WM_USER) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        handled = true;
        ran_on = GetCurrentThreadId();
        return static_cast<LRESULT>(wparam + 1);
    });
    EXPECT_EQ(SendMessage(loop.hwnd(), WM_USER, 9, 0), 10);
    EXPECT_TRUE(handled.load());  // the call returned only after the handler
    EXPECT_EQ(ran_on, loop.thread_id());

    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(loop.hwnd(), WM_USER, 1, 0, SMTO_BLOCK, 2000, &result), 1);
    EXPECT_EQ(result, 2u);
}

TEST(MessageQueue, SendFailsWhenTheWindowOrItsThreadDiesFirst) {
    // A send to a dead handle fails at once.
    HWND dead;
    {
        FnWindow w;
        dead = w.CreateMessageOnly();
    }
    auto t0 = Clock::now();
    EXPECT_EQ(SendMessage(dead, WM_USER, 0, 0), 0);
    EXPECT_LT(ElapsedMs(t0), 2000);  // nobody would ever answer it

    // A pending send fails when its window is destroyed before handling it.
    Event sent_started(true, false);
    Event send_returned(true, false);
    HWND hwnd = nullptr;
    std::atomic<int> handled{0};
    std::promise<void> created;
    std::thread owner([&] {
        FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER) ++handled;
            return 0;
        });
        hwnd = w.CreateMessageOnly();
        created.set_value();
        sent_started.Wait(INFINITE);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.DestroyWindow();
        send_returned.Wait(10000);  // does not pump meanwhile
    });
    created.get_future().wait();
    std::thread sender([&] {
        sent_started.Set();
        auto t = Clock::now();
        SetLastError(0);
        EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        send_returned.Set();
        // Woken by the destruction: the owner pumps again only 10 s later.
        EXPECT_LT(ElapsedMs(t), 5000);
    });
    sender.join();
    owner.join();
    EXPECT_EQ(handled.load(), 0);

    // A pending send fails when the owning thread ends without handling it.
    std::promise<HWND> made;
    Event release(true, false);
    std::thread quitter([&] {
        FnWindow w;
        made.set_value(w.CreateMessageOnly());
        release.Wait(INFINITE);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // the window's object goes first, the queue with the thread
    });
    HWND doomed = made.get_future().get();
    release.Set();
    EXPECT_EQ(SendMessage(doomed, WM_USER, 0, 0), 0);
    quitter.join();
}

TEST(MessageQueue, TimedOutSendIsWithdrawnAndNeverDeliveredLate) {
    std::atomic<int> seen{0};
    Event busy(true, false), entered(true, false);
    LoopThread loop([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            entered.Set();
            busy.Wait(INFINITE);  // the receiver is stuck in a handler
        }
        if (msg == WM_USER + 1) ++seen;
        return 7;
    });
    PostMessage(loop.hwnd(), WM_USER, 0, 0);
    entered.Wait(INFINITE);
    for (UINT flags : {SMTO_BLOCK, SMTO_NORMAL}) {
        auto t0 = Clock::now();
        DWORD_PTR result = 5;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeout(loop.hwnd(), WM_USER + 1, 0, 0, flags, 60, &result), 0);
        long ms = ElapsedMs(t0);
        EXPECT_GE(ms, 55);
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        EXPECT_EQ(result, 0u);
    }
    busy.Set();
    // Once the receiver is free, a later message still gets through, and the
    // withdrawn ones never do.
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeout(loop.hwnd(), WM_USER + 2, 0, 0, SMTO_BLOCK, 2000, &result), 1);
    EXPECT_EQ(result, 7u);
    loop.Stop();
    EXPECT_EQ(seen.load(), 0);
}

TEST(MessageQueue, ASendTakenUpOnlyAfterItsTimeOutIsNotDelivered) {
    // The sender is busy in a nested handler when its time-out passes, so it
    // cannot withdraw the message itself; the receiver frees up after the
    // time-out and must not deliver it.
    std::atomic<int> seen{0};
    Event stuck(true, false), entered(true, false);
    LoopThread receiver([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            entered.Set();
            stuck.Wait(INFINITE);
        }
        if (msg == WM_USER + 1) ++seen;
        return 1;
    });
    PostMessage(receiver.hwnd(), WM_USER, 0, 0);
    entered.Wait(INFINITE);

    Event sender_waiting(true, false);
    std::promise<HWND> sender_window;
    LRESULT sent_ok = 1;
    DWORD error = 0;
    std::thread sender([&] {
        FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_USER + 7) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return 0;
        });
        sender_window.set_value(w.CreateMessageOnly());
        sender_waiting.Set();
        DWORD_PTR r;
        sent_ok = SendMessageTimeout(receiver.hwnd(), WM_USER + 1, 0, 0, SMTO_NORMAL, 50, &r);
        error = GetLastError();
    });
    HWND busy_sender = sender_window.get_future().get();
    sender_waiting.Wait(INFINITE);
    std::thread keep_busy([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SendMessage(busy_sender, WM_USER + 7, 0, 0);  // served by the waiting sender: 200 ms
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stuck.Set();  // the receiver takes up its sent messages now, past the 50 ms
    keep_busy.join();
    sender.join();
    EXPECT_EQ(sent_ok, 0);
    EXPECT_EQ(error, ERROR_TIMEOUT);
    receiver.Stop();
    EXPECT_EQ(seen.load(), 0);
}

TEST(MessageQueue, MutualSendsDoNotDeadlock) {
    // Each thread's handler sends to the other thread's window: both senders
    // serve incoming sends while they wait.
    HWND a_hwnd = nullptr, b_hwnd = nullptr;
    std::atomic<int> a_served{0}, b_served{0};
    LoopThread a([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_USER) ++a_served;
        if (msg == WM_USER + 1) return SendMessage(b_hwnd, WM_USER, wparam, 0) + 1;
        return static_cast<LRESULT>(wparam);
    });
    LoopThread b([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_USER) ++b_served;
        if (msg == WM_USER + 1) return SendMessage(a_hwnd, WM_USER, wparam, 0) + 1;
        return static_cast<LRESULT>(wparam);
    });
    a_hwnd = a.hwnd();
    b_hwnd = b.hwnd();
    // Crossing sends from both sides at the same time, many times.
    std::thread x([&] {
        for (int i = 0; i < 200; ++i) EXPECT_EQ(SendMessage(a_hwnd, WM_USER + 1, i, 0), i + 1);
    });
    std::thread y([&] {
        for (int i = 0; i < 200; ++i) EXPECT_EQ(SendMessage(b_hwnd, WM_USER + 1, i, 0), i + 1);
    });
    x.join();
    y.join();
    EXPECT_EQ(a_served.load(), 200);
    EXPECT_EQ(b_served.load(), 200);
}

TEST(MessageQueue, BlockingSendServesNothingBeforeItsTimeOut) {
    // Thread A sends with SMTO_BLOCK to a stuck receiver; a third thread's
    // send to A waits until A's call is over. Without SMTO_BLOCK A serves it.
    Event stuck(true, false), entered(true, false);
    LoopThread receiver([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            entered.Set();
            stuck.Wait(INFINITE);
        }
        return 0;
    });
    PostMessage(receiver.hwnd(), WM_USER, 0, 0);
    entered.Wait(INFINITE);

    for (UINT flags : {SMTO_BLOCK, SMTO_NORMAL}) {
        std::atomic<bool> a_returned{false};
        std::atomic<bool> served_while_waiting{false};
        std::promise<HWND> a_window;
        std::thread a([&] {
            FnWindow w([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
                if (msg == WM_USER + 5 && !a_returned) served_while_waiting = true;
                return 0;
            });
            a_window.set_value(w.CreateMessageOnly());
            DWORD_PTR r;
            SendMessageTimeout(receiver.hwnd(), WM_USER + 1, 0, 0, flags, 150, &r);
            a_returned = true;
            MSG msg;
            auto until = Clock::now() + std::chrono::milliseconds(200);
            while (Clock::now() < until) {
                while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        HWND a_hwnd = a_window.get_future().get();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        DWORD_PTR r;
        EXPECT_EQ(SendMessageTimeout(a_hwnd, WM_USER + 5, 0, 0, SMTO_NORMAL, 2000, &r), 1);
        a.join();
        EXPECT_EQ(served_while_waiting.load(), flags == SMTO_NORMAL) << "flags " << flags;
    }
    stuck.Set();
}

TEST(MessageQueue, PeekGetAndQuit) {
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE)) {
    }
    FnWindow w;
    HWND hwnd = w.CreateMessageOnly();
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    PostMessage(hwnd, WM_USER, 1, 0);
    PostMessage(nullptr, WM_USER + 1, 2, 0);  // a thread message
    PostQuitMessage(5);
    PostMessage(hwnd, WM_USER + 2, 3, 0);
    ASSERT_TRUE(PeekMessage(&msg, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    std::vector<UINT> order;
    while (GetMessage(&msg)) order.push_back(msg.message);
    // The quit comes after every posted message, whenever it was asked for.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(MessageQueue, TimersRepeatRestartAndStop) {
    std::vector<std::pair<HWND, WPARAM>> ticks;
    long five_ticks_ms = 0;
    std::thread t([&] {
        FnWindow w;
        HWND hwnd = w.CreateMessageOnly();
        EXPECT_EQ(SetTimer(hwnd, 7, 20), 7u);
        const auto t0 = Clock::now();
        EXPECT_EQ(SetTimer(hwnd, 7, 20), 7u);  // same id: restarted, not doubled
        EXPECT_FALSE(KillTimer(hwnd, 8));
        MSG msg;
        while (ticks.size() < 5 && ElapsedMs(t0) < 10000 && GetMessage(&msg))
            if (msg.message == WM_TIMER) ticks.emplace_back(msg.hwnd, msg.wParam);
        five_ticks_ms = ElapsedMs(t0);
        EXPECT_TRUE(KillTimer(hwnd, 7));
        // Killed: nothing more comes, even though one may have fallen due.
        PostMessage(hwnd, WM_USER, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        while (PeekMessage(&msg, PM_REMOVE)) EXPECT_NE(msg.message, WM_TIMER);
        // A destroyed window's timers die with it.
        EXPECT_NE(SetTimer(hwnd, 9, 10), 0u);
        w.DestroyWindow();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(PeekMessage(&msg, PM_REMOVE));
    });
    t.join();
    // Each tick falls due a period after the one before, however late the
    // thread runs: a doubled timer would bring five in three periods.
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_GE(five_ticks_ms, 5 * 20);
    for (auto& [hwnd, id] : ticks) EXPECT_EQ(id, 7u);

    // Timers belong to the window's own thread.
    FnWindow mine;
    HWND hwnd = mine.CreateMessageOnly();
    UINT_PTR from_other = 1;
    std::thread([&] { from_other = SetTimer(hwnd, 1, 10); }).join();
    EXPECT_EQ(from_other, 0u);
}
