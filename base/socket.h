// The socket interfaces every socket of the library implements: a socket with
// Winsock-style results and error numbers, and an asynchronous socket that
// announces readiness through signals on the thread that runs its server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/net_address.h"
#include "base/sigslot.h"

namespace netbase {

// Error numbers held by sockets and passed with CloseEvent: the Winsock
// numbers, which the upper layers test.
enum SocketError {
    SOCKET_NO_ERROR = 0,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
};

// The security status a TLS socket closes with when the peer's certificate
// has expired; not a Winsock number, so it stands apart from the list above.
constexpr int SEC_E_CERT_EXPIRED = static_cast<int>(0x80090328u);

// An operation that would block rather than fail.
inline bool IsBlockingError(int e) { return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == 11; }

// Socket types of the factories.
enum SocketType { SOCK_TYPE_STREAM = 1, SOCK_TYPE_DGRAM = 2 };

class Socket {
public:
    enum ConnState { CS_CLOSED = 0, CS_CONNECTING = 1, CS_CONNECTED = 2 };
    enum Option { OPT_DONTFRAGMENT = 0 };

    virtual ~Socket() = default;

    // Empty when there is none.
    virtual NetAddress GetLocalAddress() const = 0;
    virtual NetAddress GetRemoteAddress() const = 0;
    // Results: 0 or a byte count on success, -1 on failure with GetError set.
    virtual int Bind(const NetAddress& address) = 0;
    virtual int Connect(const NetAddress& address) = 0;
    virtual int Send(const void* data, size_t length) = 0;
    virtual int SendTo(const void* data, size_t length, const NetAddress& address) = 0;
    virtual int Recv(void* buffer, size_t size) = 0;
    virtual int RecvFrom(void* buffer, size_t size, NetAddress* from) = 0;
    virtual int Listen(int backlog) = 0;
    // The caller owns the new socket; null on failure.
    virtual Socket* Accept(NetAddress* from) = 0;
    virtual int Close() = 0;
    virtual int GetError() const = 0;
    virtual void SetError(int error) = 0;
    virtual ConnState GetState() const = 0;
    virtual int GuessMtu(uint16_t* mtu) = 0;
    virtual int SetOption(Option option, int value) = 0;
};

class AsyncSocket : public Socket, public sigslot::has_slots {
public:
    sigslot::signal1<AsyncSocket*> ReadEvent;
    sigslot::signal1<AsyncSocket*> WriteEvent;
    sigslot::signal1<AsyncSocket*> ConnectEvent;
    // (socket, error): 0 for an orderly close by the peer.
    sigslot::signal2<AsyncSocket*, int> CloseEvent;
};

}  // namespace netbase
