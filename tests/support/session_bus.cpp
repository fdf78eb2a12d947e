/*
 * Forks a dbus-daemon that prints to a pipe, publishes the first line it prints as the session bus
 * address, and ends and reaps that child on stop.
 */
#include "tests/support/session_bus.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo_test {

bool SessionBus::Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr);
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop would never see end of file when
    // the daemon exits without printing.
    close(out[1]);
    // The daemon prints its address once it listens.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    address_ = line;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    return true;
}

void SessionBus::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a repeated call, such as the destructor's after an explicit one, do nothing.
    pid_ = 0;
}

}  // namespace orvo_test
