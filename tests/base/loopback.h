// Helpers for network tests on 127.0.0.1: a plain listener at an ephemeral
// port, a count of the process's descriptors, and a loop that serves a socket
// server until a condition holds.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "base/socket_server.h"
#include "base/time.h"

namespace orvo_test {

constexpr uint32_t kLoopback = 0x7F000001;

// A blocking listener; Accept can be made non-blocking for use between waits.
struct PlainListener {
    PlainListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(kLoopback);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
        listen(fd, 16);
        socklen_t len = sizeof(sa);
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~PlainListener() { close(fd); }
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;
    int Accept() { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
    // -1 when nobody is waiting.
    int TryAccept() {
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        fcntl(fd, F_SETFL, flags);
        return client;
    }
    int fd;
    uint16_t port;
};

inline int CountOpenFds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// Serves the socket server until `done` holds, at most `ms`.
inline bool RunUntil(netbase::SocketServer& ss, const std::function<bool()>& done, int ms = 5000) {
    const uint32_t start = netbase::TickNow();
    while (!done()) {
        if (netbase::TicksSince(start) > ms) return false;
        ss.Wait(10, true);
    }
    return true;
}

}  // namespace orvo_test
