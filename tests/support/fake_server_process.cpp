#include "tests/support/fake_server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvo_test {

namespace {
constexpr char kPython[] = "/usr/bin/python3";
}  // namespace

FakeServerProcess::FakeServerProcess(const std::string& script, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    const std::string path = std::string(ORVO_SOURCE_DIR) + "/tests/fake/" + script;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // A test that dies or is stopped by its time-out takes its server
        // with it instead of leaving it listening.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The system's interpreter by its path: a python3 found on PATH may be
        // a version manager's shim that runs a dozen shell scripts per start.
        execv(kPython, argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE* from = fdopen(out[0], "r");
    if (!from) return;
    char line[64] = {};
    if (std::fgets(line, sizeof line, from)) port_ = std::atoi(line);
    std::fclose(from);
}

FakeServerProcess::~FakeServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string HttpExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            response.append(buffer, static_cast<size_t>(n));
            // Complete once the headers are in and the announced body with them.
            const size_t end = response.find("\r\n\r\n");
            const size_t length_at = response.find("Content-Length: ");
            if (end != std::string::npos && length_at != std::string::npos && length_at < end &&
                response.size() >= end + 4 + std::strtoul(response.c_str() + length_at + 16, nullptr, 10)) {
                break;
            }
        }
    }
    close(fd);
    return response;
}

}  // namespace orvo_test
