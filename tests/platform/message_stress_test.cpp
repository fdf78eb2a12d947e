// Several threads post and send (with and without time-outs) to a window of
// the Qt-driven UI thread while that thread is busy, runs Qt's own events and
// itself sends back to them. Every post and every successful send must arrive
// exactly once, no message whose send timed out may ever arrive, and nothing
// may deadlock.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/window/message_loop.h"
#include "platform/window/message_queue.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;

namespace {

// Four workers with 1000 operations each give 4000 numbered messages, each identified by its
// worker and sequence number.
constexpr int kThreads = 4;
constexpr int kOps = 1000;
constexpr UINT kWork = WM_APP + 1;
constexpr UINT kDone = WM_APP + 2;
constexpr UINT kBack = WM_APP + 9;

enum Outcome { kPosted, kSent, kTimedSent, kTimedOut };

// The reply depends on the sequence number, so a result handed to the wrong send is noticed. It is
// never 0, which the window procedures return for other messages: 0 gives 1 and 999 gives 2998.
LRESULT Expected(int seq) { return seq * 3 + 1; }

}  // namespace

TEST(MessageStress, PostsAndTimedSendsFromManyThreadsToABusyUiThread) {
    MessageLoop loop;
    // Arrivals are counted per worker and sequence number. Atomics cannot be copied or moved, so
    // each row is built at its full size and the whole vector is then moved into place.
    std::vector<std::vector<std::atomic<int>>> seen(kThreads);
    for (auto& s : seen) s = std::vector<std::atomic<int>>(kOps);
    // Each worker writes its own row alone, and the rows are read after the join, so plain values
    // are enough.
    std::vector<std::vector<Outcome>> outcome(kThreads, std::vector<Outcome>(kOps, kPosted));
    std::vector<HWND> worker_windows(kThreads, nullptr);
    std::vector<DWORD> worker_ids(kThreads, 0);
    std::atomic<int> ready{0};
    std::atomic<int> served_back{0};
    // These two counters need no atomics because just the window procedure on the UI thread
    // touches them.
    int done = 0;
    int handled = 0;
    std::atomic<int> wrong_results{0};

    FnWindow ui([&](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
        // Every worker posts one kDone as its last post, so the fourth one means that no posted
        // work is still on its way.
        if (msg == kDone && ++done == kThreads) PostQuitMessage(0);
        if (msg != kWork) return 0;
        int worker = static_cast<int>(wparam), seq = static_cast<int>(lparam);
        ++seen[worker][seq];
        ++handled;
        // A pause of 2 ms lies within the range of the workers' time-outs, 0 to 5 ms, so some
        // sends expire and others get through.
        if (handled % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // busy
        // The UI thread waits on the workers too.
        HWND back = worker_windows[(worker + handled) % kThreads];
        // The target rotates with the counter. At handled 11, work from worker 1 goes to window (1
        // + 11) % 4 = 0. At handled 44 the target is the sender itself, which may be waiting in
        // its own send and must still answer.
        if (handled % 11 == 0 && SendMessage(back, kBack, 0, 0) != 5) ++wrong_results;
        if (handled % 13 == 0) {
            DWORD_PTR r;
            // This send may expire while the worker is busy, so neither its return value nor r is
            // checked.
            SendMessageTimeout(back, kBack, 0, 0, SMTO_BLOCK, 3, &r);
        }
        return Expected(seq);
    });
    HWND ui_hwnd = ui.CreateMessageOnly();

    // Qt's own events keep coming while the messages flow.
    QTimer noise;
    // The handler spins for 300 microseconds of each millisecond instead of sleeping, so it really
    // occupies the UI thread.
    QObject::connect(&noise, &QTimer::timeout, [] {
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    noise.start(1);

    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w] {
            SetCurrentThreadName("stress-" + std::to_string(w));
            FnWindow mine([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
                if (msg != kBack) return 0;
                ++served_back;
                return 5;
            });
            worker_windows[w] = mine.CreateMessageOnly();
            worker_ids[w] = GetCurrentThreadId();
            // The handle and the id must be stored before this increment. Whoever sees ready reach
            // kThreads may then read all entries of both plain vectors.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            // A fixed seed per worker repeats the same choice of operations in every run, though
            // the threads still interleave differently.
            std::mt19937 rng(1234u + static_cast<unsigned>(w));
            MSG msg;
            for (int seq = 0; seq < kOps; ++seq) {
                WPARAM wp = static_cast<WPARAM>(w);
                LPARAM lp = seq;
                // A quarter of the operations are posts, a quarter are plain sends, and the
                // remaining values 2 and 3 make half of them timed sends.
                switch (rng() % 4) {
                case 0:
                    EXPECT_TRUE(PostMessage(ui_hwnd, kWork, wp, lp));
                    outcome[w][seq] = kPosted;
                    break;
                case 1:
                    if (SendMessage(ui_hwnd, kWork, wp, lp) != Expected(seq)) ++wrong_results;
                    outcome[w][seq] = kSent;
                    break;
                default: {
                    UINT flags = rng() % 2 ? SMTO_BLOCK : SMTO_NORMAL;
                    // Time-outs run from 0 to 5 ms, which also bounds how long a blocking send can
                    // keep this worker from answering the UI thread.
                    UINT timeout = rng() % 6;
                    DWORD_PTR result = 0;
                    if (SendMessageTimeout(ui_hwnd, kWork, wp, lp, flags, timeout, &result)) {
                        outcome[w][seq] = kTimedSent;
                        if (result != static_cast<DWORD_PTR>(Expected(seq))) ++wrong_results;
                    } else {
                        outcome[w][seq] = kTimedOut;
                        if (GetLastError() != ERROR_TIMEOUT) ++wrong_results;
                    }
                }
                }
                while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
            }
            // Afterwards the worker goes on serving its window until WM_QUIT, since the UI thread
            // may still send kBack to it while handling other workers' messages.
            PostMessage(ui_hwnd, kDone, static_cast<WPARAM>(w), 0);  // after all of this thread's posts
            while (GetMessage(&msg)) DispatchMessage(&msg);
        });
    }
    while (ready < kThreads) std::this_thread::yield();

    EXPECT_EQ(loop.Run(), 0);
    noise.stop();
    // Workers are told to quit after the UI loop has ended. The UI procedure sends to them without
    // a time-out, so their windows have to stay alive until then.
    for (int w = 0; w < kThreads; ++w) PostThreadMessage(worker_ids[w], WM_QUIT, 0, 0);
    for (auto& t : workers) t.join();

    int timed_out = 0, timed_sent = 0;
    for (int w = 0; w < kThreads; ++w) {
        for (int seq = 0; seq < kOps; ++seq) {
            int count = seen[w][seq];
            if (outcome[w][seq] == kTimedOut) {
                ++timed_out;
                EXPECT_EQ(count, 0) << "timed-out send delivered: thread " << w << " seq " << seq;
            } else {
                timed_sent += outcome[w][seq] == kTimedSent;
                EXPECT_EQ(count, 1) << "thread " << w << " seq " << seq << " outcome " << outcome[w][seq];
            }
        }
    }
    EXPECT_EQ(wrong_results.load(), 0);
    EXPECT_GT(served_back.load(), 0);
    // Both branches of the time-out were exercised.
    EXPECT_GT(timed_out, 0);
    EXPECT_GT(timed_sent, 0);
}
