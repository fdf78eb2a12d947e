// The library's 32-bit millisecond tick: it wraps after about 49.7 days, so
// ticks are only compared through these wrap-safe routines.
#pragma once

#include <cstdint>

namespace netbase {

uint32_t TickNow();
// The tick of the first call in the process.
uint32_t TickAtStart();
// True when `middle` lies between `earlier` and `later`, across a wrap too.
bool TickIsBetween(uint32_t earlier, uint32_t middle, uint32_t later);
// later - earlier as a signed count.
int32_t TickDiff(uint32_t later, uint32_t earlier);
int32_t TicksSince(uint32_t earlier);

// Shifts every tick by `offset`, so tests can run the clock close to its wrap.
void SetTickOffsetForTest(uint32_t offset);

}  // namespace netbase
