/*
 * Pumps the calling thread's messages, testing `done` before the timeout on each round, so a
 * condition that already holds succeeds even when `ms` is 0.
 */
#include "tests/base/tls_fixture.h"

#include "base/time.h"
#include "base/worker_thread.h"

namespace orvo_test {

bool ServeCurrentThread(const std::function<bool()>& done, int ms) {
    netbase::Thread* thread = netbase::Thread::Current();
    const uint32_t start = netbase::TickNow();
    while (!done()) {
        if (netbase::TicksSince(start) > ms) return false;
        netbase::Message msg;
        if (thread->Get(&msg, 10)) thread->Dispatch(&msg);
    }
    return true;
}

}  // namespace orvo_test
