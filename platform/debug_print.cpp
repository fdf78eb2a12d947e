#include "platform/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

void DebugPrint(const char* format, ...) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace platform
