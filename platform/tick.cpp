/*
 * Reads the monotonic clock as wrapping milliseconds and pauses the calling thread.
 */
#include "platform/tick.h"

#include <chrono>
#include <thread>
#include <time.h>

namespace platform {

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // 4294967 s and 296 ms make 4294967296, which is 2^32, so the tick is 0.
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
