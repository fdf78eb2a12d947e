/*
 * Runs an Xvfb child on a free display number from 90 to 159. Start takes the server's socket file
 * as the sign that it is up, and only then keeps the pid, which Stop needs to end and reap the
 * child.
 */
#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvo_test {

bool Xvfb::Start(const std::string& screen) {
    namespace fs = std::filesystem;
    for (int n = 90; n < 160; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        const std::string display = ":" + std::to_string(n);
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // -br: a black root, so that what a window leaves uncovered is known.
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-br", "-nolisten", "tcp",
                   nullptr);
            // Reached only when exec failed; _exit skips the exit handlers and buffers copied from
            // the parent.
            _exit(127);
        }
        // 100 polls of 50 ms: about five seconds before the next number is tried.
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(socket)) {
                pid_ = pid;
                display_ = display;
                setenv("DISPLAY", display.c_str(), 1);
                return true;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (display taken meanwhile)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return false;
}

void Xvfb::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

}  // namespace orvo_test
