// The last resort of an exit: once everything worth keeping is saved, the
// process ends at a deadline even when an engine or network thread does not
// stop (a read that never returns, a component that ignores its cancel).
#pragma once

#include <chrono>

namespace orvo {

// Ends the process with `status` after `delay`, unless it ended before.
void EndProcessAfter(std::chrono::steady_clock::duration delay, int status);

}  // namespace orvo
