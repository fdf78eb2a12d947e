// The last resort of an exit: once everything worth keeping is saved, the
// process ends at a deadline even when an engine or network thread does not
// stop (a read that never returns, a component that ignores its cancel); and
// a termination signal ends it at a deadline even when the UI thread never
// gets to the signal.
#pragma once

#include <chrono>
#include <functional>

namespace orvo {

// Ends the process with `status` after `delay`, unless it ended before.
void EndProcessAfter(std::chrono::steady_clock::duration delay, int status);

// Starts the watch that ArmExitWatch sets off: `delay` after the first arming
// the process ends with the status `status` gives then. Called once.
void StartExitWatch(std::chrono::steady_clock::duration delay, std::function<int()> status);

// Sets off the watch (nothing before StartExitWatch). Safe in a signal
// handler.
void ArmExitWatch();

}  // namespace orvo
