/*
 * Runs real threads through Start, Wait, Join and a second Start, with an Event that holds one
 * body open so that the state of a live thread can be checked.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

#include "platform/thread.h"
#include "platform/tick.h"

using namespace platform;

TEST(Thread, RunsNamedAndJoins) {
    Thread t;
    std::atomic<bool> ran{false};
    char name[32] = {};
    ASSERT_TRUE(t.Start("orvo-test-thread-long-name", [&] {
        pthread_getname_np(pthread_self(), name, sizeof name);
        ran = true;
    }));
    t.Join();
    EXPECT_TRUE(ran.load());
    EXPECT_STREQ(name, "orvo-test-threa");  // names keep at most 15 bytes
}

TEST(Thread, WaitTimesOutWhileBodyRunsAndStopsCooperatively) {
    Thread t;
    Event stop(true, false);
    // The body blocks here until Set, so Running, the refused second Start and the 30 ms timeout
    // all meet a live thread.
    ASSERT_TRUE(t.Start("worker", [&] { stop.Wait(INFINITE); }));
    EXPECT_TRUE(t.Running());
    EXPECT_FALSE(t.Start("again", [] {}));
    EXPECT_EQ(t.Wait(30), WAIT_TIMEOUT);
    stop.Set();
    EXPECT_EQ(t.Wait(2000), WAIT_OBJECT_0);
    t.Join();
    EXPECT_FALSE(t.Running());
    // A finished thread can be started again.
    EXPECT_TRUE(t.Start("again", [] {}));
}
