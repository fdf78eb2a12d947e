/*
 * Runs a program as a child process in a private environment and asks command-line tools of the X
 * and sound servers what they show of it. The constructor prepares folders, settings and
 * environment and stores them; Launch forks from those stored values, which lets Restart run the
 * same program again in the same home. With a pseudo-terminal, a copier thread moves the output
 * into the file that Output reads. Kill and Stop ask Running before they signal, since it notices
 * and reaps a child that has ended, and both finish by joining the copier.
 */
#include "tests/app/x11_program.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace orvo_test {

namespace fs = std::filesystem;

// The text goes through the shell, so callers can redirect and set variables in it. The exit
// status is dropped: a command that fails without output and a popen that fails both give an empty
// string.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

std::vector<XWindow> ProgramWindows() {
    std::vector<XWindow> found;
    // A line like `0x1a "Song 音乐Orvo": ("orvo" "orvo")  800x600+10+20  +110+70` gives width 800,
    // height 600, x 10, y 20; the last pair has no size before it and is left out.
    const std::regex line(R"re((0x[0-9a-f]+) "(.*音乐Orvo)":.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re");
    std::istringstream tree(Shell("xwininfo -root -children 2>/dev/null"));
    for (std::string l; std::getline(tree, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        const std::string id = m[1];
        // The tree lists unmapped windows too, so each match is asked for its map state. A window
        // that went away in between gives no "IsViewable" and is skipped.
        if (Shell("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") == std::string::npos) continue;
        found.push_back({id, m[2], std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6])});
    }
    return found;
}

int ProgramPopups() {
    int n = 0;
    std::istringstream tree(Shell("xwininfo -root -children 2>/dev/null"));
    for (std::string l; std::getline(tree, l);) {
        // Matches by window class, because menus need not have a title; a line with the main
        // window's title is left out.
        if (l.find("(\"orvo\" \"orvo\")") == std::string::npos || l.find("音乐Orvo") != std::string::npos) continue;
        // The id runs from "0x" to the next space: `  0x1a "menu"` gives `0x1a`.
        const std::string id = l.substr(l.find("0x"), l.find(' ', l.find("0x")) - l.find("0x"));
        n += Shell("xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos;
    }
    return n;
}

OrvoProgram::OrvoProgram(const std::string& program, std::vector<std::string> args,
                         const std::vector<std::string>& extra_env, const std::vector<std::string>& settings,
                         const std::vector<std::pair<std::string, std::string>>& data_files, bool terminal) {
    root_ = TempDir("orvo-x11");
    home_ = root_ + "/home";
    // The runtime folder holds the instance socket, whose path has at most
    // 107 bytes: a short folder of its own.
    char runtime[] = "/tmp/orvo-run-XXXXXX";
    runtime_ = mkdtemp(runtime) ? runtime : root_ + "/run";
    fs::create_directories(runtime_);
    // mkdtemp already makes its folder private to the owner, but the fallback under root_ gets its
    // mode from the umask.
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::create_directories(home_ + "/.config/orvo");
    std::string ini;
    for (const std::string& line : settings) ini += line + "\n";
    if (!settings.empty()) WriteFileBytes(home_ + "/.config/orvo/orvo.ini", ini);
    for (const auto& [name, content] : data_files) WriteFileBytes(home_ + "/.config/orvo/" + name, content);
    const char* path = getenv("PATH");
    const char* display = getenv("DISPLAY");
    // execve receives this list as the whole environment, so a variable of the test process
    // reaches the program only if it is named here or in extra_env.
    std::vector<std::string> env = {"HOME=" + home_,
                                    "XDG_CONFIG_HOME=" + home_ + "/.config",
                                    "XDG_DATA_HOME=" + home_ + "/.local/share",
                                    "XDG_MUSIC_DIR=" + home_ + "/Music",
                                    "XDG_RUNTIME_DIR=" + runtime_,
                                    "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                    "DISPLAY=" + std::string(display ? display : ""),
                                    "QT_QPA_PLATFORM=xcb",
                                    "PULSE_SERVER=" + std::string(ORVO_TEST_PULSE_SERVER),
                                    "LANG=C.UTF-8"};
    if (const char* conf = getenv("PULSE_CLIENTCONFIG")) env.push_back("PULSE_CLIENTCONFIG=" + std::string(conf));
    for (const std::string& e : extra_env) {
        // The name keeps its "=", so "LANG=de" replaces "LANG=C.UTF-8" but would leave
        // "LANGUAGE=en" alone. Entries must have the form name=value.
        const std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    program_ = program;
    args_ = std::move(args);
    env_ = std::move(env);
    terminal_wanted_ = terminal;
    out_ = root_ + "/out.txt";
    Launch();
}

void OrvoProgram::Launch() {
    started_ = std::chrono::steady_clock::now();
    int terminal_side = -1;
    // If no pseudo-terminal can be had, terminal_ stays -1 and the output goes straight to the
    // file.
    if (terminal_wanted_ && openpty(&terminal_, &terminal_side, nullptr, nullptr, nullptr) != 0) terminal_ = -1;
    pid_ = fork();
    if (pid_ == 0) {
        std::vector<char*> argv{const_cast<char*>(program_.c_str())};
        for (std::string& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (terminal_ >= 0) {
            // The child leaves through _exit when a step fails, so that the test process's exit
            // handlers and buffered output do not run a second time in the copy.
            if (dup2(terminal_side, STDOUT_FILENO) < 0) _exit(126);
            close(terminal_side);
            close(terminal_);
        } else if (!freopen(out_.c_str(), "w", stdout)) {
            _exit(126);
        }
        execve(program_.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (terminal_ >= 0) {
        // While this process held the program's side open, the copier's read would never see the
        // terminal closed.
        close(terminal_side);
        // The copier appends, so the file is emptied first; after a Restart it holds the new run's
        // output alone.
        WriteFileBytes(out_, "");
        stop_copying_ = false;
        copier_ = std::thread([this] {
            std::ofstream out(out_, std::ios::binary | std::ios::app);
            char buffer[4096];
            while (!stop_copying_) {
                pollfd p{terminal_, POLLIN, 0};
                // The 100 ms limit lets the loop look at stop_copying_ again even when the program
                // prints nothing.
                if (poll(&p, 1, 100) <= 0) continue;
                const ssize_t n = read(terminal_, buffer, sizeof buffer);
                if (n <= 0) break;  // the program and its children closed the terminal
                out.write(buffer, n);
                out.flush();
            }
        });
    }
}

void OrvoProgram::Kill() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        // pid_ stays set, but ended_ keeps a later Stop from signalling it; Stop then returns -1,
        // since a signal ended the program.
        ended_ = true;
    }
    StopCopying();
}

void OrvoProgram::Restart() {
    Kill();
    // Left true, ended_ would make Running report the new process as ended.
    ended_ = false;
    status_ = 0;
    Launch();
}

void OrvoProgram::StopCopying() {
    stop_copying_ = true;
    // Joined before the close, because the copier still polls and reads this descriptor.
    if (copier_.joinable()) copier_.join();
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
}

int OrvoProgram::Stop() {
    if (pid_ <= 0) {
        StopCopying();
        return -1;
    }
    if (Running()) {
        kill(pid_, SIGTERM);
        // Up to 300 waits of 50 ms, about 15 seconds, for an orderly exit before SIGKILL.
        for (int i = 0; i < 300 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
    }
    // A second call, such as the destructor's after an explicit Stop, now takes the early return
    // and gives -1.
    pid_ = 0;
    StopCopying();
    std::error_code ignored;
    fs::remove_all(runtime_, ignored);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

// Reaps the program once it ended, keeping its status, so that its pid is
// never signalled after the system may have given it to another process.
bool OrvoProgram::Running() {
    if (pid_ <= 0) return false;
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

std::string OrvoProgram::Output() const { return ReadFileBytes(out_); }

bool OrvoProgram::PlaysOnSoundServer() {
    if (!Running()) return false;
    const std::string inputs =
        Shell("LC_ALL=C PULSE_SERVER=" + std::string(ORVO_TEST_PULSE_SERVER) + " pactl list sink-inputs 2>/dev/null");
    const std::string ours = "application.process.id = \"" + std::to_string(pid_) + "\"";
    // One block per stream, from its heading to the next.
    const std::string heading = "Sink Input #";
    for (size_t at = inputs.find(heading); at != std::string::npos;) {
        const size_t next = inputs.find(heading, at + 1);
        const std::string block = inputs.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Both texts must stand in the same block, or another program's playing stream would count
        // for a paused one of ours.
        if (block.find(ours) != std::string::npos && block.find("Corked: no") != std::string::npos) return true;
        at = next;
    }
    return false;
}

double OrvoProgram::SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

}  // namespace orvo_test
