#include "platform/com/module.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<int32_t> lock_count{0};
}

int32_t ComModule::Lock() { return ++lock_count; }
int32_t ComModule::Unlock() { return --lock_count; }
int32_t ComModule::GetLockCount() { return lock_count.load(); }

}  // namespace platform
