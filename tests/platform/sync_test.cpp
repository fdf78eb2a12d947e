/*
 * Checks the waiting and locking primitives and the tick arithmetic. The event tests cover how a
 * set is consumed: an auto-reset event lets one wait through and clears, while a manual-reset
 * event stays set until Reset. Other tests cover waiting on several events, re-entering a lock and
 * subtracting ticks across the wrap. The threaded event test relies on short sleeps and bounded
 * polling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "platform/tick.h"

using namespace platform;

TEST(Event, AutoResetReleasesOneWaiterAndClears) {
    Event ev(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(3000) == WAIT_OBJECT_0) ++woken;
        });
    Sleep(50);
    ev.Set();
    // Polls for up to two seconds, so a slow machine gets time without delaying a fast one.
    for (int i = 0; i < 200 && woken.load() == 0; ++i) Sleep(10);
    Sleep(100);  // time for a wrongly released second waiter to show up
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(ev.IsSet());
    ev.Set();
    for (int i = 0; i < 200 && woken.load() == 1; ++i) Sleep(10);
    Sleep(100);
    EXPECT_EQ(woken.load(), 2);
    ev.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
    // A second set while nobody waits changes nothing: one wait consumes it.
    ev.Set();
    ev.Set();
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event ev(true, true);
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    ev.Reset();
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
}

TEST(Event, TimedWaitTimesOut) {
    Event ev(false, false);
    const uint32_t start = GetTickCount();
    EXPECT_EQ(ev.Wait(60), WAIT_TIMEOUT);
    // The bound lies 5 ms below the requested 60 to allow for coarse ticks.
    EXPECT_GE(TickDiff(GetTickCount(), start), 55u);
}

TEST(Event, WaitForAnyReportsTheFirstSetEvent) {
    Event a(false, false), b(false, false);
    Event* both[] = {&a, &b};
    EXPECT_EQ(WaitForAnyEvent(both, 2, 10), WAIT_TIMEOUT);
    b.Set();
    // The result carries the index of the event, 1 for b, and the wait also consumes its set
    // state.
    EXPECT_EQ(WaitForAnyEvent(both, 2, 10), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(b.IsSet());
}

TEST(CriticalSection, IsReentrantForItsOwner) {
    CriticalSection cs;
    CritScope outer(&cs);
    CritScope inner(&cs);
    std::atomic<bool> other_entered{false};
    // The attempt needs another thread, since the owner itself would get in.
    std::thread t([&] { other_entered = cs.TryEnter(); });
    t.join();
    EXPECT_FALSE(other_entered.load());
}

TEST(Tick, DifferenceSurvivesWrap) {
    // 0xFFFFFFFB is 5 ticks before the wrap and 5 is 5 ticks after it, so unsigned subtraction
    // gives 10.
    EXPECT_EQ(TickDiff(5u, 0xFFFFFFFBu), 10u);
}
