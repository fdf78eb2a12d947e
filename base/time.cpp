/*
 * Adds a shared offset to the platform's millisecond tick and compares ticks in unsigned 32-bit
 * arithmetic, which carries across a wrap.
 */
#include "base/time.h"

#include <atomic>

#include "platform/tick.h"

namespace netbase {

namespace {
std::atomic<uint32_t> g_offset{0};
}

uint32_t TickNow() { return platform::GetTickCount() + g_offset.load(std::memory_order_relaxed); }

uint32_t TickAtStart() {
    static const uint32_t start = TickNow();
    return start;
}

bool TickIsBetween(uint32_t earlier, uint32_t middle, uint32_t later) {
    if (earlier <= later) return earlier <= middle && middle <= later;
    // The range wraps here: from 4294967290 to 5, tick 3 is inside and 100 is not.
    return middle >= earlier || middle <= later;
}

// Holds for ticks less than 2^31 apart: 5 - 4294967290 gives 11.
int32_t TickDiff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

int32_t TicksSince(uint32_t earlier) { return TickDiff(TickNow(), earlier); }

void SetTickOffsetForTest(uint32_t offset) { g_offset.store(offset, std::memory_order_relaxed); }

}  // namespace netbase
