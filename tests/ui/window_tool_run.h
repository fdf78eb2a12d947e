// Running orvo-window from a test: its printed lines and exit code, and the
// checks the window tests make on them.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace orvo_test {

struct ToolRun {
    std::string out;
    int code = 0;
};

// orvo-window on Qt's offscreen platform with args and, when given, a script.
// With `guarded` the run is killed after 15 seconds or once it holds 4 GiB:
// a guard for runs that a fault could block or feed without end, not a measure.
inline ToolRun Window(const std::string& args, const std::string& script = "", bool guarded = false) {
    std::string cmd = guarded ? "ulimit -v 4194304; QT_QPA_PLATFORM=offscreen HOME=/nonexistent timeout -s KILL 15 "
                              : "QT_QPA_PLATFORM=offscreen HOME=/nonexistent ";
    cmd += std::string(ORVO_WINDOW_PATH) + " " + args;
    if (!script.empty()) cmd += " --script '" + script + "'";
    cmd += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) run.out += buf;
    const int status = pipe ? pclose(pipe) : -1;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The printed lines that begin with prefix, in order.
inline std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

inline void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << out;
        at = found + line.size();
    }
}

// The "shape ID ..." line of one shape, empty when it was not printed.
inline std::string ShapeLine(const std::string& out, int id) {
    const std::vector<std::string> lines = Lines(out, "shape " + std::to_string(id) + " ");
    return lines.empty() ? std::string() : lines.back();
}

}  // namespace orvo_test
