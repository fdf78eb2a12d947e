// Fuzzes the HTTP stream's answer reader and its ICY metadata reader: a
// server on 127.0.0.1 answers each request with the input (an answer header
// and a body that interleaves audio with metadata blocks), and the stream
// reads it to the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/cancel_token.h"
#include "engine/streams/stream_http.h"

namespace {

int Listener(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::abort();
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int port = 0;
    static const int listener = Listener(&port);
    // The first byte picks the metadata interval: every input takes the ICY
    // path, with short intervals as likely as long ones.
    const int interval = size > 0 ? 1 + data[0] % 64 * (data[0] >= 128 ? 97 : 1) : 16;
    const std::string body = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : "";
    const std::string answer = "ICY 200 OK\r\nicy-metaint: " + std::to_string(interval) + "\r\n\r\n" + body;

    std::thread server([&] {
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        char request[4096];
        // The request ends with an empty line; one read takes it.
        [[maybe_unused]] const ssize_t got = ::recv(peer, request, sizeof request, 0);
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = ::send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(peer);
    });
    engine::stream_http stream;
    int type = 0;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/radio";
    if (stream.open(url.c_str(), &type, 0, engine::cancel_token()) == 1) {
        uint8_t buffer[997];
        while (stream.read(buffer, sizeof buffer) > 0) {
        }
        stream.close();
    }
    server.join();
    return 0;
}
