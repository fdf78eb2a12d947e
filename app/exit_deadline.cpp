#include "app/exit_deadline.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo {
namespace {

// sem_post is one of the few calls a signal handler may make.
sem_t g_watch_armed;
std::atomic<bool> g_watch_started{false};

}  // namespace

void EndProcessAfter(std::chrono::steady_clock::duration delay, int status) {
    // Detached: a normal exit before the deadline simply takes it along.
    std::thread([delay, status] {
        std::this_thread::sleep_for(delay);
        std::fflush(stdout);
        std::_Exit(status);
    }).detach();
}

void StartExitWatch(std::chrono::steady_clock::duration delay, std::function<int()> status) {
    if (g_watch_started.load()) return;
    sem_init(&g_watch_armed, 0, 0);
    g_watch_started.store(true);
    // Detached like the deadline itself: it waits for the whole run and goes
    // with the process.
    std::thread([delay, status = std::move(status)] {
        pthread_setname_np(pthread_self(), "orvo-exit-watch");
        while (sem_wait(&g_watch_armed) != 0 && errno == EINTR) {
        }
        std::this_thread::sleep_for(delay);
        std::fflush(stdout);
        std::_Exit(status());
    }).detach();
}

void ArmExitWatch() {
    if (!g_watch_started.load()) return;
    const int saved = errno;
    sem_post(&g_watch_armed);
    errno = saved;
}

}  // namespace orvo
