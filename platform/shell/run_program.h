// Running an outside program to its end, with its arguments passed as a
// vector (never through a shell), and collecting what it printed.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
    bool started = false;  // false: it could not be run; `error` holds errno
    int error = 0;
    int exit_code = -1;    // 128 + the signal for a program killed by one
    std::string output;    // its standard output and standard error, in order
};

// Runs argv[0] (searched on PATH when it holds no "/") with the given
// arguments, standard input empty, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv);

}  // namespace platform
