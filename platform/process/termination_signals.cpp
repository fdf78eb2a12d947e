/*
 * Carries signals from handler context to the UI thread through a pipe. The constructor opens the
 * pipe and installs OnSignal, which writes one byte per signal; Deliver attaches a notifier that
 * reads the bytes in the event loop and makes the calls. Bytes written before Deliver wait in the
 * pipe. The write end and the hook are globals, so only one instance may exist at a time.
 */
#include "platform/process/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_write_end = -1;
std::atomic<void (*)()> g_in_handler{nullptr};

// Only write(2) and the async-signal-safe hook here: the rest runs on the UI
// thread when the byte arrives.
void OnSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    if (void (*hook)() = g_in_handler.load()) hook();
    const char byte = 1;
    if (g_write_end >= 0) (void)!write(g_write_end, &byte, 1);
    errno = saved;
}

}  // namespace

struct TerminationSignals::Impl {
    int pipe_fds[2] = {-1, -1};
    struct sigaction previous[3] = {};
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals() : impl_(std::make_unique<Impl>()) {
    // O_NONBLOCK keeps a full pipe from blocking the handler, and lets the draining loop in
    // Deliver end once the pipe is empty.
    if (pipe2(impl_->pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_write_end = impl_->pipe_fds[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &impl_->previous[i]);
}

void TerminationSignals::Deliver(std::function<void()> on_signal) {
    const int read_end = impl_->pipe_fds[0];
    if (read_end < 0) return;
    impl_->notifier = std::make_unique<QSocketNotifier>(read_end, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [read_end, on_signal] {
        char bytes[16];
        ssize_t n;
        while ((n = read(read_end, bytes, sizeof bytes)) > 0) {
            // One call per byte: three signals caught before Deliver give three calls.
            for (ssize_t i = 0; i < n; ++i) on_signal();
        }
    });
}

void TerminationSignals::AlsoInHandler(void (*in_handler)()) { g_in_handler = in_handler; }

TerminationSignals::~TerminationSignals() {
    g_in_handler = nullptr;
    if (impl_->pipe_fds[0] < 0) return;
    // The old handlers return before the pipe closes, so no late signal writes to a closed or
    // reused descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &impl_->previous[i], nullptr);
    impl_->notifier.reset();
    g_write_end = -1;
    close(impl_->pipe_fds[0]);
    close(impl_->pipe_fds[1]);
}

}  // namespace platform
