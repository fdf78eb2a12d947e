#include "app/exit_deadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo {

void EndProcessAfter(std::chrono::steady_clock::duration delay, int status) {
    // Detached: a normal exit before the deadline simply takes it along.
    std::thread([delay, status] {
        std::this_thread::sleep_for(delay);
        std::fflush(stdout);
        std::_Exit(status);
    }).detach();
}

}  // namespace orvo
