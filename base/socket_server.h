// Where sockets come from and where a network thread blocks: a socket factory,
// and a socket server that waits on its sockets and a wake-up at once.
#pragma once

#include "base/socket.h"

namespace netbase {

class SocketFactory {
public:
    virtual ~SocketFactory() = default;
    // type is SOCK_TYPE_STREAM or SOCK_TYPE_DGRAM; the caller owns the socket;
    // null on failure.
    virtual Socket* CreateSocket(int type) = 0;
    // A socket served by the server's Wait.
    virtual AsyncSocket* CreateAsyncSocket(int type) = 0;
};

class SocketServer : public SocketFactory {
public:
    // Waits up to `ms` (-1 for ever) for socket activity (emitting the sockets'
    // signals on this thread) until woken. With process_io false only a wake-up
    // or the time ends it. False only when the wait itself failed.
    virtual bool Wait(int ms, bool process_io) = 0;
    // Ends a Wait; from any thread. A wake before a Wait ends the next one.
    virtual void Wake() = 0;
};

}  // namespace netbase
