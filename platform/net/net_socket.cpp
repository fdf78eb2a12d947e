/*
 * Blocking-style TCP calls built on poll, so that a caller can give up between short waits.
 * TcpConnect resolves the host, connects in non-blocking mode and returns a descriptor that the
 * caller owns and ends with CloseSocket. SendAll and ReceiveSome then work on that descriptor, and
 * ShutdownSocket wakes a waiting receive without releasing the number.
 */
#include "platform/net/net_socket.h"

#include "platform/net/reserved_names.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr int step_ms = 500;

bool Resolve(const std::string& host, int port, sockaddr_in* out) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    // Dotted addresses are taken as they are and skip the resolver.
    if (inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1) return true;
    if (IsReservedInvalidName(host)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

}  // namespace

int TcpConnect(const std::string& host, int port, int steps, const GiveUp& give_up) {
    sockaddr_in addr;
    if (port <= 0 || port > 65535 || !Resolve(host, port, &addr)) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL, 0);
    // Non-blocking mode makes connect return at once with EINPROGRESS, which leaves the waiting to
    // the poll loop below.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    if (rc != 0) {
        bool ready = false;
        // Ten steps wait about 5 seconds at most; give_up is asked before each one.
        for (int i = 0; i < steps && !ready; ++i) {
            if (give_up && give_up()) break;
            pollfd p{fd, POLLOUT, 0};
            ready = ::poll(&p, 1, step_ms) > 0;
        }
        int err = 0;
        socklen_t len = sizeof(err);
        // poll also reports a refused connection as ready, so SO_ERROR has to tell success from
        // failure.
        if (!ready || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return -1;
        }
    }
    fcntl(fd, F_SETFL, flags);
    return fd;
}

bool SendAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. A short send
        // moves p on and the loop sends the rest.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

int ReceiveSome(int fd, void* buf, size_t n, int timeout_ms, const GiveUp& give_up) {
    if (fd < 0) return -1;
    for (int waited = 0; waited < timeout_ms;) {
        if (give_up && give_up()) return -1;
        pollfd p{fd, POLLIN, 0};
        // Waits are 100 ms or what is left: a timeout of 250 polls for 100, 100 and 50. A timeout
        // of 0 returns -1 without polling.
        const int step = std::min(step_ms / 5, timeout_ms - waited);
        const int rc = ::poll(&p, 1, step);
        if (rc < 0 && errno != EINTR) return -1;
        if (rc > 0) {
            const ssize_t got = ::recv(fd, buf, n, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return got < 0 ? -1 : static_cast<int>(got);
        }
        waited += step;
    }
    return -1;
}

void ShutdownSocket(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
