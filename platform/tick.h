// Millisecond ticks and sleeping.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock truncated to 32 bits: it wraps after
// about 49.7 days, so compare ticks only by unsigned difference.
uint32_t GetTickCount();

// Elapsed milliseconds from `earlier` to `later`, correct across a wrap.
inline uint32_t TickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }

void Sleep(uint32_t ms);

}  // namespace platform
