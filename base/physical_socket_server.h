// The socket server over the system's non-blocking sockets: every async socket
// is a dispatcher registered with its server, and Wait polls them all plus an
// eventfd that Wake sets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/critical_section.h"
#include "base/socket_server.h"

namespace netbase {

// Readiness flags of a dispatcher.
enum DispatcherEvent { DE_READ = 1, DE_WRITE = 2, DE_CONNECT = 4, DE_CLOSE = 8 };

class PhysicalSocketServer;

// Something the server's Wait watches: a socket or an own event.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual uint32_t WantedEvents() = 0;
    virtual void BeforeEvent(uint32_t flags) = 0;
    virtual void OnEvent(uint32_t flags, int error) = 0;
    // An own event descriptor, or -1.
    virtual int EventHandle() = 0;
    // A socket descriptor, or -1.
    virtual int SocketHandle() = 0;
    // Reports a pending close once its data is drained; true when it did.
    virtual bool PollPendingClose() = 0;
    // True once the peer's close has been reported; such a socket is left out
    // of the poll, so a socket nobody closes never spins the wait.
    virtual bool CloseReported() { return false; }
    // True while a close seen from the peer waits for its data to be read.
    virtual bool ClosePending() { return false; }
};

// A dispatcher around one event (an eventfd).
class EventDispatcher : public Dispatcher {
public:
    explicit EventDispatcher(PhysicalSocketServer* server);
    ~EventDispatcher() override;

    uint32_t WantedEvents() override { return 0; }
    void BeforeEvent(uint32_t flags) override;
    void OnEvent(uint32_t, int) override {}
    int EventHandle() override { return fd_; }
    int SocketHandle() override { return -1; }
    bool PollPendingClose() override { return false; }
    virtual void Signal();

protected:
    PhysicalSocketServer* server_;

private:
    int fd_;
};

// The server's wake-up: its event ends the current Wait.
class Signaler : public EventDispatcher {
public:
    Signaler(PhysicalSocketServer* server, bool* keep_waiting)
        : EventDispatcher(server), keep_waiting_(keep_waiting) {}
    void OnEvent(uint32_t, int) override { *keep_waiting_ = false; }

private:
    bool* keep_waiting_;
};

class PhysicalSocket : public AsyncSocket {
public:
    // Takes ownership of `fd` when given (-1 for none).
    PhysicalSocket(PhysicalSocketServer* server, int fd = -1);
    ~PhysicalSocket() override;

    virtual bool Create(int type);

    NetAddress GetLocalAddress() const override;
    NetAddress GetRemoteAddress() const override;
    int Bind(const NetAddress& address) override;
    int Connect(const NetAddress& address) override;
    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, const NetAddress& address) override;
    int Recv(void* buffer, size_t size) override;
    int RecvFrom(void* buffer, size_t size, NetAddress* from) override;
    int Listen(int backlog) override;
    Socket* Accept(NetAddress* from) override;
    int Close() override;
    int GetError() const override { return error_; }
    void SetError(int error) override { error_ = error; }
    ConnState GetState() const override { return state_; }
    int GuessMtu(uint16_t* mtu) override;
    int SetOption(Option option, int value) override;

protected:
    // Records errno, translated, as the socket's error.
    void UpdateLastError();

    PhysicalSocketServer* server_;
    int fd_;
    uint8_t enabled_events_ = 0;
    int error_ = 0;
    ConnState state_ = CS_CLOSED;
    bool non_blocking_ = false;
};

class SocketDispatcher : public Dispatcher, public PhysicalSocket {
public:
    explicit SocketDispatcher(PhysicalSocketServer* server);
    // Wraps an accepted descriptor; Initialize registers it.
    SocketDispatcher(int fd, PhysicalSocketServer* server);
    ~SocketDispatcher() override;

    bool Initialize();
    bool Create(int type) override;
    int Close() override;

    uint32_t WantedEvents() override { return enabled_events_; }
    void BeforeEvent(uint32_t flags) override;
    void OnEvent(uint32_t flags, int error) override;
    int EventHandle() override { return -1; }
    int SocketHandle() override { return fd_; }
    bool PollPendingClose() override;
    bool CloseReported() override { return close_reported_; }
    bool ClosePending() override { return close_pending_; }

    uint32_t id() const { return id_; }

private:
    uint32_t id_ = 0;
    bool close_pending_ = false;
    int close_error_ = 0;
    bool close_reported_ = false;
    bool* destroyed_ = nullptr;  // set while OnEvent emits
};

class PhysicalSocketServer : public SocketServer {
public:
    PhysicalSocketServer();
    ~PhysicalSocketServer() override;

    Socket* CreateSocket(int type) override;
    AsyncSocket* CreateAsyncSocket(int type) override;
    // Registers a socket accepted elsewhere; null when that fails.
    AsyncSocket* WrapSocket(int fd);

    bool Wait(int ms, bool process_io) override;
    void Wake() override;

    void Add(Dispatcher* dispatcher);
    void Remove(Dispatcher* dispatcher);

private:
    struct Entry {
        Dispatcher* dispatcher;
        uint64_t serial;  // tells a dispatcher from a later one at the same address
    };
    bool Present(const Entry& entry) const;

    std::vector<Entry> dispatchers_;
    uint64_t next_serial_ = 1;
    std::unique_ptr<Signaler> signal_wakeup_;
    CriticalSection crit_;
    bool keep_waiting_ = false;
};

// Translates an errno value to the Winsock number the upper layers test.
int TranslateSocketErrno(int error);

}  // namespace netbase
