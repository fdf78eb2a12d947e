// The lock count of the process's server module: every living service object
// holds one lock, so the automation-mode shutdown monitor sees it as activity.
#pragma once

#include <cstdint>

namespace platform {

class ComModule {
public:
    // Each returns the count after the change.
    static int32_t Lock();
    static int32_t Unlock();
    static int32_t GetLockCount();
};

}  // namespace platform
