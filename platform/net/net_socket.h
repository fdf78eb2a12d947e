// TCP client sockets for the network streams: a bounded connect, sending all
// of a request, and receives that wait in short steps so a stop is noticed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Asked between wait steps: true gives the wait up.
using GiveUp = std::function<bool()>;

// Connects to an IPv4 host (dotted or a name, first address) and port,
// waiting for the connection in 500 ms steps, `steps` at most. The socket, or
// -1 when the host is unknown, the connection failed or the wait was given up.
int TcpConnect(const std::string& host, int port, int steps, const GiveUp& give_up);
// Sends all n bytes: false on any error.
bool SendAll(int fd, const void* data, size_t n);
// One receive: the count, 0 when the peer closed, -1 on an error, when
// nothing came within `timeout_ms` or when the wait was given up.
int ReceiveSome(int fd, void* buf, size_t n, int timeout_ms, const GiveUp& give_up);
// Wakes a receive blocked on the socket in another thread.
void ShutdownSocket(int fd);
void CloseSocket(int fd);

}  // namespace platform
