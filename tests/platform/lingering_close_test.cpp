// Closing a sound stream a moment late: a handed-over close waits for the
// next stream to play, or for its time, or for the program's end.
#include "platform/audio/lingering_close.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/tick.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, uint32_t limit_ms = 20000) {
    const uint32_t start = platform::GetTickCount();
    while (!done()) {
        if (platform::TickDiff(platform::GetTickCount(), start) >= limit_ms) return false;
        platform::Sleep(5);
    }
    return true;
}

TEST(LingeringClose, TheNextStreamPlayingClosesTheWaitingOnesAtOnce) {
    std::atomic<int> closed{0};
    // Far longer than the test may take: only the next play can close them.
    platform::CloseLater([&] { ++closed; }, 600000);
    platform::CloseLater([&] { ++closed; }, 600000);
    EXPECT_EQ(platform::LingeringCount(), 2);
    EXPECT_EQ(closed.load(), 0);
    platform::CloseLingering();
    ASSERT_TRUE(WaitUntil([&] { return closed.load() == 2; }));
    EXPECT_TRUE(WaitUntil([] { return platform::LingeringCount() == 0; }));
}

TEST(LingeringClose, WithoutAFollowerTheStreamGoesAfterItsTime) {
    std::atomic<int> closed{0};
    platform::CloseLater([&] { ++closed; }, 20);
    ASSERT_TRUE(WaitUntil([&] { return closed.load() == 1; }));
    EXPECT_TRUE(WaitUntil([] { return platform::LingeringCount() == 0; }));
    // Nothing waits: a play closes nothing twice.
    platform::CloseLingering();
    platform::CloseLater([&] { ++closed; }, 20);
    ASSERT_TRUE(WaitUntil([&] { return closed.load() == 2; }));
}

TEST(LingeringClose, AStreamTakenBackIsNeverClosed) {
    std::atomic<int> closed{0};
    const uint64_t kept = platform::CloseLater([&] { closed += 10; }, 600000);
    platform::CloseLater([&] { ++closed; }, 600000);
    platform::KeepOpen(kept);
    EXPECT_EQ(platform::LingeringCount(), 1);
    platform::CloseLingering();
    ASSERT_TRUE(WaitUntil([&] { return platform::LingeringCount() == 0; }));
    EXPECT_EQ(closed.load(), 1);
    platform::KeepOpen(kept);  // long gone: nothing happens
}

}  // namespace
