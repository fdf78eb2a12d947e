// A termination signal ends the program at its deadline even when the UI
// thread never gets to it: here a child whose main thread hangs in opening a
// named pipe that nobody writes, as a lyrics file once made it hang.
#include "app/exit_deadline.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process/termination_signals.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// Waits (within a generous bound, for a loaded machine) for the child to end;
// its wait status, or -1 when it did not end.
int WaitForEnd(pid_t child) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(20ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

TEST(ExitDeadline, ASignalEndsAProgramWhoseUiThreadHangs) {
    const std::string fifo = orvo_test::TempDir("exit-deadline") + "/lyrics.lrc";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::TerminationSignals signals;
        orvo::StartExitWatch(100ms, [] { return 3; });
        signals.AlsoInHandler(orvo::ArmExitWatch);
        (void)!write(ready[1], "r", 1);
        // Blocks for good: no writer ever opens the pipe.
        open(fifo.c_str(), O_RDONLY);
        _exit(99);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const int status = WaitForEnd(child);
    ASSERT_NE(status, -1) << "the signal did not end the program";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
