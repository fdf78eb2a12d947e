// orvo started as a user starts it on a test's X server (DISPLAY): a private
// home and runtime folder, its standard output in a file, stopped by its pid;
// and what the X server shows of it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace orvo_test {

// Standard output of a shell command.
std::string Shell(const std::string& command);

struct XWindow {
    std::string id;
    std::string title;
    int width = 0, height = 0, x = 0, y = 0;
};

// The mapped top-level windows whose title ends with the program's name.
std::vector<XWindow> ProgramWindows();

// The program's windows on screen other than the main window (its menus,
// its other frames).
int ProgramPopups();

class OrvoProgram {
public:
    // `env` adds to (or replaces, by name) the private environment;
    // `settings` ("key=value" lines) are the stored settings it starts with;
    // `data_files` (name, content) are written beside them (list files).
    // With `terminal` its standard output is a pseudo-terminal, copied into
    // the output file, as when a user starts it from a terminal.
    OrvoProgram(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& env = {},
                const std::vector<std::string>& settings = {},
                const std::vector<std::pair<std::string, std::string>>& data_files = {}, bool terminal = false);
    ~OrvoProgram() { Stop(); }
    OrvoProgram(const OrvoProgram&) = delete;
    OrvoProgram& operator=(const OrvoProgram&) = delete;

    // SIGTERM, as a session ending sends it; the exit code, or -1.
    int Stop();
    // SIGKILL, as a crash ends it: nothing of its exit runs.
    void Kill();
    // Started again as before, in the same home (killed first when running).
    void Restart();
    bool Running();
    pid_t pid() const { return pid_; }
    std::string Output() const;
    double SecondsSinceStart() const;
    // Whether the program has a stream on the test sound server that is
    // playing (not paused): the sign that it plays.
    bool PlaysOnSoundServer();
    // The private folders, for a second program talking to this one.
    const std::string& home() const { return home_; }
    const std::string& runtime() const { return runtime_; }

private:
    void Launch();
    void StopCopying();

    std::string program_;
    std::vector<std::string> args_, env_;
    bool terminal_wanted_ = false;
    std::string root_, home_, runtime_, out_;
    pid_t pid_ = 0;
    bool ended_ = false;
    int status_ = 0;
    std::chrono::steady_clock::time_point started_;
    int terminal_ = -1;  // the pseudo-terminal's master side
    std::thread copier_;
    std::atomic<bool> stop_copying_{false};
};

template <typename F>
bool WaitFor(F ready, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

}  // namespace orvo_test
