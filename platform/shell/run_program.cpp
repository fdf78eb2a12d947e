/*
 * Runs a program through posix_spawnp and gathers what it prints through a pipe. RunProgram sets
 * up the pipe and file actions, ReadToEnd drains the read end, and WaitForExit turns the wait
 * status into one number. Draining must come before waiting: a child that fills the pipe blocks
 * until someone reads, so it would never exit.
 */
#include "platform/shell/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// Both output streams go into one pipe, so messages keep their order.
bool PrepareActions(posix_spawn_file_actions_t* actions, int write_end) {
    return posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(actions, write_end, 1) == 0 &&
           posix_spawn_file_actions_adddup2(actions, write_end, 2) == 0;
}

std::string ReadToEnd(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

int WaitForExit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137, the number shells report.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    if (argv.empty()) {
        run.error = EINVAL;
        return run;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipe_ends[2];
    // Close-on-exec drops the pipe's own descriptors in the child; the duplicates on 1 and 2 lack
    // the flag and stay open.
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        run.error = errno;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    pid_t child = 0;
    int result = PrepareActions(&actions, pipe_ends[1]) ? 0 : ENOMEM;
    if (result == 0) result = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or ReadToEnd would never see end of
    // file.
    close(pipe_ends[1]);
    if (result != 0) {
        close(pipe_ends[0]);
        run.error = result;
        return run;
    }
    run.started = true;
    run.output = ReadToEnd(pipe_ends[0]);
    close(pipe_ends[0]);
    run.exit_code = WaitForExit(child);
    return run;
}

}  // namespace platform
