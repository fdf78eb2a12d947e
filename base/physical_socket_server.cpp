/*
 * Runs sockets and wake-up events from one poll loop and reports what happens through event slots.
 * Wait walks the registered dispatchers, builds the poll set from the events they want, and hands
 * the results to BeforeEvent and then OnEvent. Interest is one-shot: OnEvent clears a flag before
 * it runs the slot, and the socket calls set it again when there is more to wait for. A peer's
 * close is first recorded and is reported by a later walk once the received data has been read.
 * Slots may close, recreate or delete sockets, so ids and serials are compared before an object is
 * used again.
 */
#include "base/physical_socket_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/icmp_pinger.h"
#include "base/time.h"

namespace netbase {

// Several errno values share one code, so the mapping cannot be reversed; an unlisted value
// becomes WSAEINVAL.
int TranslateSocketErrno(int e) {
    switch (e) {
        case 0: return 0;
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEINPROGRESS;
        case EALREADY: return WSAEALREADY;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAEBADF;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTUNREACH:
        case EHOSTDOWN: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

namespace {

std::atomic<uint32_t> g_next_dispatcher_id{0};

// Skips 0 when the counter wraps, because a closed dispatcher has id 0 and OnEvent compares ids to
// notice a close.
uint32_t NextDispatcherId() {
    uint32_t id;
    do id = ++g_next_dispatcher_id;
    while (id == 0);
    return id;
}

// Reading SO_ERROR also clears it, so a second call for the same failure would return 0.
int PendingSocketError(int fd) {
    int error = 0;
    socklen_t len = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    return TranslateSocketErrno(error);
}

}  // namespace

// ---- EventDispatcher -------------------------------------------------------

EventDispatcher::EventDispatcher(PhysicalSocketServer* server)
    : server_(server), fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ >= 0) server_->Add(this);
}

EventDispatcher::~EventDispatcher() {
    if (fd_ >= 0) {
        // Unregistered before the descriptor is closed, so Wait cannot pick up a number that the
        // system may already have given to something else.
        server_->Remove(this);
        close(fd_);
    }
}

void EventDispatcher::BeforeEvent(uint32_t) {
    uint64_t value;
    // The first read resets the counter to zero and the next one fails, which ends the loop. Left
    // unread, the counter would make poll return at once on every pass.
    while (read(fd_, &value, sizeof(value)) > 0) {
    }
}

void EventDispatcher::Signal() {
    const uint64_t one = 1;
    if (write(fd_, &one, sizeof(one)) < 0) {
        // The counter is full only when it has been set already.
    }
}

// ---- PhysicalSocket ----------------------------------------------------------

PhysicalSocket::PhysicalSocket(PhysicalSocketServer* server, int fd) : server_(server), fd_(fd) {
    // An accepted connection is ready for both directions.
    if (fd_ >= 0) {
        state_ = CS_CONNECTED;
        enabled_events_ = DE_READ | DE_WRITE;
    }
}

// For a SocketDispatcher the descriptor is already -1 by now, as the derived destructor closes
// first, and this call does nothing.
PhysicalSocket::~PhysicalSocket() { PhysicalSocket::Close(); }

void PhysicalSocket::UpdateLastError() { error_ = TranslateSocketErrno(errno); }

bool PhysicalSocket::Create(int type) {
    Close();
    const int kind = type == SOCK_TYPE_DGRAM ? SOCK_DGRAM : SOCK_STREAM;
    fd_ = socket(AF_INET, kind | SOCK_CLOEXEC | (non_blocking_ ? SOCK_NONBLOCK : 0), 0);
    // Reads errno before another call can change it; on success the next line replaces the stale
    // value.
    UpdateLastError();
    if (fd_ >= 0) error_ = 0;
    // A datagram socket can be used at once, while a stream socket gets its events from Connect or
    // Listen.
    if (type != SOCK_TYPE_STREAM) enabled_events_ = DE_READ | DE_WRITE;
    return fd_ >= 0;
}

NetAddress PhysicalSocket::GetLocalAddress() const {
    NetAddress address;
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (fd_ >= 0 && getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) address.ReadSockaddr(sa);
    return address;
}

NetAddress PhysicalSocket::GetRemoteAddress() const {
    NetAddress address;
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (fd_ >= 0 && getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) address.ReadSockaddr(sa);
    return address;
}

// A host name is not looked up here: an unresolved address binds to all interfaces.
int PhysicalSocket::Bind(const NetAddress& address) {
    sockaddr_in sa;
    address.FillSockaddr(&sa);
    const int result = bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (result < 0) UpdateLastError();
    return result < 0 ? -1 : 0;
}

int PhysicalSocket::Connect(const NetAddress& address) {
    if (fd_ < 0 && !Create(SOCK_TYPE_STREAM)) return -1;
    // Works on a copy because the lookup stores its result in the address. It runs in the calling
    // thread and can block, even for a non-blocking socket.
    NetAddress target = address;
    // An unresolved name must never become 0.0.0.0, which reaches a local
    // listener on the same port.
    if (target.NeedsLookup() && !target.Resolve(false, true)) {
        error_ = WSAHOST_NOT_FOUND;
        return -1;
    }
    sockaddr_in sa;
    target.FillSockaddr(&sa);
    int result = connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (result == 0) {
        state_ = CS_CONNECTED;
    } else {
        UpdateLastError();
        // A connect still in progress also returns -1, but with a blocking error and the state
        // CS_CONNECTING. Callers must check these before they treat -1 as a failure.
        if (!IsBlockingError(error_)) return -1;
        // Wait answers this flag with ConnectEvent on success or with a close that carries the
        // error.
        enabled_events_ |= DE_CONNECT;
        state_ = CS_CONNECTING;
    }
    enabled_events_ |= DE_READ | DE_WRITE;
    return result < 0 ? -1 : 0;
}

int PhysicalSocket::Send(const void* data, size_t length) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE; this
    // way it comes back as WSAECONNRESET. The count may be smaller than `length`, and the caller
    // sends the rest.
    const ssize_t sent = send(fd_, data, length, MSG_NOSIGNAL);
    if (sent < 0) {
        UpdateLastError();
        // WriteEvent comes again only after a send that would have blocked, so an owner with
        // nothing to send is not woken over and over.
        if (IsBlockingError(error_)) enabled_events_ |= DE_WRITE;
        return -1;
    }
    return static_cast<int>(sent);
}

int PhysicalSocket::SendTo(const void* data, size_t length, const NetAddress& address) {
    sockaddr_in sa;
    address.FillSockaddr(&sa);
    const ssize_t sent = sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    if (sent < 0) {
        UpdateLastError();
        if (IsBlockingError(error_)) enabled_events_ |= DE_WRITE;
        return -1;
    }
    return static_cast<int>(sent);
}

int PhysicalSocket::Recv(void* buffer, size_t size) {
    const ssize_t received = recv(fd_, buffer, size, 0);
    // DE_READ stays off here, because a socket at end of stream is always readable and would keep
    // the poll loop spinning.
    if (received == 0 && size != 0) {
        // The peer closed: CloseEvent reports it once the data is drained.
        error_ = WSAEWOULDBLOCK;
        return -1;
    }
    if (received < 0) UpdateLastError();
    if (received > 0 || IsBlockingError(error_)) enabled_events_ |= DE_READ;
    return received < 0 ? -1 : static_cast<int>(received);
}

int PhysicalSocket::RecvFrom(void* buffer, size_t size, NetAddress* from) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    const ssize_t received = recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &len);
    if (received < 0) UpdateLastError();
    // `from` is left untouched when the call fails.
    if (received >= 0 && from) from->ReadSockaddr(sa);
    if (received > 0 || (received < 0 && IsBlockingError(error_))) enabled_events_ |= DE_READ;
    return received < 0 ? -1 : static_cast<int>(received);
}

int PhysicalSocket::Listen(int backlog) {
    const int result = listen(fd_, backlog);
    if (result < 0) {
        UpdateLastError();
        return -1;
    }
    // A listening socket is held in the state CS_CONNECTING.
    state_ = CS_CONNECTING;
    enabled_events_ |= DE_READ;
    return 0;
}

Socket* PhysicalSocket::Accept(NetAddress* from) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    // The new descriptor is still in blocking mode; WrapSocket switches it when it initialises the
    // dispatcher.
    const int fd = accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        UpdateLastError();
        // Keep listening: the next connection must still be announced.
        if (IsBlockingError(error_)) enabled_events_ |= DE_READ;
        return nullptr;
    }
    enabled_events_ |= DE_READ | DE_WRITE;
    if (from) from->ReadSockaddr(sa);
    // The caller owns the returned socket, which is already registered with the server. If the
    // setup fails, the dispatcher's destructor closes the descriptor and null is returned.
    return server_->WrapSocket(fd);
}

// Can be called repeatedly, as a closed socket returns 0 at once.
int PhysicalSocket::Close() {
    if (fd_ < 0) return 0;
    int result = close(fd_);
    if (result < 0) UpdateLastError();
    // Given up even when close reports an error, since a second attempt could hit a descriptor
    // opened meanwhile.
    fd_ = -1;
    state_ = CS_CLOSED;
    enabled_events_ = 0;
    return result < 0 ? -1 : 0;
}

// Tries falling packet sizes with fragmentation forbidden and takes the first one that can leave.
// On a link with an MTU of 1500, the sizes from 65535 down to 2002 are refused and 1492 is the
// result. The value is therefore the nearest table entry below the limit, not the exact MTU.
int PhysicalSocket::GuessMtu(uint16_t* mtu) {
    const NetAddress remote = GetRemoteAddress();
    if (remote.IsWildcard()) {
        error_ = WSAENOTCONN;
        return -1;
    }
    IcmpPinger pinger;
    if (!pinger.IsValid()) {
        error_ = 22;
        return -1;
    }
    static const uint16_t kSizes[] = {65535, 32000, 17914, 8166, 4352, 2002, 1492, 1006, 508, 296, 68};
    for (uint16_t size : kSizes) {
        // Takes 28 header bytes off, so size 1492 carries 1464 bytes of payload. A timeout of 0 is
        // enough because an unanswered ping counts as well: what matters is that the packet was
        // sent.
        switch (pinger.Ping(remote.ipv4(), size - 28u, 0, 1, false)) {
            case IcmpPinger::PING_FAIL:
                error_ = 22;
                return -1;
            case IcmpPinger::PING_TOO_LARGE:
                continue;
            default:
                *mtu = size;
                return 0;
        }
    }
    return 0;
}

int PhysicalSocket::SetOption(Option option, int value) {
    if (option != OPT_DONTFRAGMENT) {
        error_ = WSAEINVAL;
        return -1;
    }
    // Any non-zero value turns the option on.
    int mode = value ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &mode, sizeof(mode)) != 0) {
        UpdateLastError();
        return -1;
    }
    return 0;
}

// ---- SocketDispatcher --------------------------------------------------------

SocketDispatcher::SocketDispatcher(PhysicalSocketServer* server) : PhysicalSocket(server) { non_blocking_ = true; }

SocketDispatcher::SocketDispatcher(int fd, PhysicalSocketServer* server) : PhysicalSocket(server, fd) {
    non_blocking_ = true;
}

SocketDispatcher::~SocketDispatcher() {
    // Set while OnEvent is on the stack; it tells that call not to touch the object any more.
    if (destroyed_) *destroyed_ = true;
    // Done here while the object is still a SocketDispatcher, since the base destructor would
    // close the descriptor without taking it off the server's list.
    SocketDispatcher::Close();
}

// Needs an open descriptor. It is made non-blocking before it is registered, so a slot cannot
// stall the loop in a read or write.
bool SocketDispatcher::Initialize() {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) {
        UpdateLastError();
        return false;
    }
    server_->Add(this);
    // A fresh id for each descriptor lets OnEvent notice that a slot has closed and recreated the
    // socket.
    id_ = NextDispatcherId();
    close_pending_ = close_reported_ = false;
    return true;
}

bool SocketDispatcher::Create(int type) {
    if (!PhysicalSocket::Create(type)) return false;
    return Initialize();
}

int SocketDispatcher::Close() {
    if (fd_ < 0) return 0;
    // With the id at 0, an OnEvent still running for this socket drops the rest of its batch.
    id_ = 0;
    close_pending_ = false;
    close_reported_ = false;
    // Must come before the descriptor is closed, or Wait could poll a number that now belongs to
    // another file.
    server_->Remove(this);
    return PhysicalSocket::Close();
}

void SocketDispatcher::BeforeEvent(uint32_t flags) {
    // Set ahead of OnEvent, so the slots already see the socket as connected.
    if (flags & DE_CONNECT) state_ = CS_CONNECTED;
}

void SocketDispatcher::OnEvent(uint32_t flags, int error) {
    // A slot may close or recreate this socket (the rest of the batch then
    // belongs to the old one and is dropped) or delete it outright.
    const uint32_t id = id_;
    bool destroyed = false;
    destroyed_ = &destroyed;
    if (flags & DE_READ) {
        // Cleared before the slot runs, because a Recv inside it sets the flag again; the other
        // order would wipe that out and reading would stop.
        enabled_events_ &= ~DE_READ;
        ReadEvent(this);
        // The flag is a local variable, so it can still be read after the object is gone.
        if (destroyed) return;
    }
    if ((flags & DE_WRITE) && id == id_) {
        enabled_events_ &= ~DE_WRITE;
        WriteEvent(this);
        if (destroyed) return;
    }
    if ((flags & DE_CONNECT) && id == id_) {
        enabled_events_ &= ~DE_CONNECT;
        ConnectEvent(this);
        if (destroyed) return;
    }
    if ((flags & DE_CLOSE) && id == id_) {
        // Noted here and reported by PollPendingClose on a later pass of Wait, once the owner has
        // read what is left.
        close_pending_ = true;
        close_error_ = error;
    }
    destroyed_ = nullptr;
}

// Returns true after running CloseEvent, which may have deleted this object; the caller must then
// leave it alone.
bool SocketDispatcher::PollPendingClose() {
    if (!close_pending_) return false;
    char byte;
    // The owner reads what the peer sent before it hears of the close.
    if (recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) return false;
    // Both flags change before the slot runs, as members may no longer exist afterwards.
    close_pending_ = false;
    close_reported_ = true;
    CloseEvent(this, close_error_);
    return true;
}

// ---- PhysicalSocketServer ----------------------------------------------------

PhysicalSocketServer::PhysicalSocketServer() {
    signal_wakeup_ = std::make_unique<Signaler>(this, &keep_waiting_);
}

// The signaler goes first, while the dispatcher list and its lock still exist.
PhysicalSocketServer::~PhysicalSocketServer() { signal_wakeup_.reset(); }

Socket* PhysicalSocketServer::CreateSocket(int type) {
    auto socket = std::make_unique<PhysicalSocket>(this);
    if (!socket->Create(type)) return nullptr;
    return socket.release();
}

// The caller owns the result; null means the socket could not be created or set up.
AsyncSocket* PhysicalSocketServer::CreateAsyncSocket(int type) {
    auto dispatcher = std::make_unique<SocketDispatcher>(this);
    if (!dispatcher->Create(type)) return nullptr;
    return dispatcher.release();
}

AsyncSocket* PhysicalSocketServer::WrapSocket(int fd) {
    auto dispatcher = std::make_unique<SocketDispatcher>(fd, this);
    if (!dispatcher->Initialize()) return nullptr;
    return dispatcher.release();
}

void PhysicalSocketServer::Wake() { signal_wakeup_->Signal(); }

void PhysicalSocketServer::Add(Dispatcher* dispatcher) {
    CriticalSectionLock lock(&crit_);
    // Serials rise and entries go to the end, which keeps the list sorted for the binary search in
    // Wait. The serial also tells a new dispatcher from a deleted one whose address it reuses.
    dispatchers_.push_back({dispatcher, next_serial_++});
}

void PhysicalSocketServer::Remove(Dispatcher* dispatcher) {
    CriticalSectionLock lock(&crit_);
    // remove_if keeps the order of the remaining entries, which that search needs.
    dispatchers_.erase(std::remove_if(dispatchers_.begin(), dispatchers_.end(),
                                      [dispatcher](const Entry& e) { return e.dispatcher == dispatcher; }),
                       dispatchers_.end());
}

// Called with crit_ held. Address and serial must both match, since a new object may sit at the
// old address.
bool PhysicalSocketServer::Present(const Entry& entry) const {
    for (const Entry& e : dispatchers_)
        if (e.dispatcher == entry.dispatcher && e.serial == entry.serial) return true;
    return false;
}

// A negative `ms` waits without limit and 0 makes a single pass. With process_io false, only the
// wake-up signal is watched and sockets are left alone. Returns false when poll fails for a reason
// other than an interruption.
bool PhysicalSocketServer::Wait(int ms, bool process_io) {
    const uint32_t start = TickNow();
    keep_waiting_ = true;
    std::vector<pollfd> fds;
    std::vector<Entry> owners;
    while (keep_waiting_) {
        fds.clear();
        owners.clear();
        {
            CriticalSectionLock lock(&crit_);
            // The list stays in serial order, so after a CloseEvent slot added or
            // removed sockets the walk goes on after the last serial seen; a
            // socket added meanwhile is visited too.
            uint64_t last_serial = 0;
            for (;;) {
                // Finds the next entry even if the last one is gone: with serials 1, 2 and 5 and
                // last_serial 2, the answer is 5 whether or not 2 was removed.
                auto next = std::upper_bound(dispatchers_.begin(), dispatchers_.end(), last_serial,
                                             [](uint64_t serial, const Entry& e) { return serial < e.serial; });
                if (next == dispatchers_.end()) break;
                // A copy, because a slot that adds or removes sockets changes the vector
                // underneath.
                const Entry entry = *next;
                last_serial = entry.serial;
                Dispatcher* d = entry.dispatcher;
                if (!process_io && d != signal_wakeup_.get()) continue;
                // True means the close slot has run and `d` may be dangling, so nothing below may
                // use it.
                if (d->PollPendingClose()) continue;
                const int fd = d->SocketHandle();
                if (fd < 0) {
                    // A dispatcher without a socket is polled through its event descriptor.
                    if (d->EventHandle() >= 0) {
                        fds.push_back({d->EventHandle(), POLLIN, 0});
                        owners.push_back(entry);
                    }
                    continue;
                }
                // Its hang-up would persist, and poll would return at once on every pass.
                if (d->CloseReported()) continue;
                const uint32_t wanted = d->WantedEvents();
                short events = 0;
                if (wanted & DE_READ) events |= POLLIN;
                // A finished connect shows up as writability, so both flags ask for POLLOUT.
                if (wanted & (DE_WRITE | DE_CONNECT)) events |= POLLOUT;
                // The peer's close is watched until it is first seen. A socket
                // whose close waits for its owner to read is left out until the
                // owner wants more: a hang-up cannot be masked in poll.
                if (!d->ClosePending())
                    events |= POLLRDHUP;
                else if (events == 0)
                    continue;
                fds.push_back({fd, events, 0});
                owners.push_back(entry);
            }
        }

        int timeout = -1;
        // Time spent on earlier passes is taken off, so handling many events does not lengthen the
        // wait.
        if (ms >= 0) timeout = std::max(0, ms - TicksSince(start));
        const int ready = poll(fds.data(), fds.size(), timeout);
        // An interrupted poll goes on to the time check below and then round the loop again.
        if (ready < 0 && errno != EINTR) return false;

        if (ready > 0) {
            // Slots run with this lock held, and one that closes its socket comes back through
            // Remove, so the lock must allow re-entry by the same thread.
            CriticalSectionLock lock(&crit_);
            for (size_t i = 0; i < fds.size(); ++i) {
                const short revents = fds[i].revents;
                if (revents == 0) continue;
                // A slot run earlier in this walk may have deleted it.
                if (!Present(owners[i])) continue;
                Dispatcher* d = owners[i].dispatcher;
                if (d->SocketHandle() < 0) {
                    d->BeforeEvent(0);
                    d->OnEvent(0, 0);
                    continue;
                }
                if (d->SocketHandle() != fds[i].fd) continue;  // closed and recreated meanwhile
                // Asked again, as a slot earlier in this walk may have changed what this socket
                // wants.
                const uint32_t wanted = d->WantedEvents();
                uint32_t flags = 0;
                int error = 0;
                const bool hangup = revents & (POLLRDHUP | POLLHUP | POLLERR);
                if ((wanted & DE_CONNECT) && (revents & (POLLOUT | POLLHUP | POLLERR))) {
                    // Connect finished, one way or the other; nothing else in this batch.
                    error = PendingSocketError(fds[i].fd);
                    // A refused connection arrives with POLLERR set, yields WSAECONNREFUSED and is
                    // passed on as a close, without a ConnectEvent.
                    flags = error == 0 ? DE_CONNECT : DE_CLOSE;
                } else {
                    // A hang-up or error counts as readable, so the owner meets it in its next
                    // Recv.
                    if ((wanted & DE_READ) && (revents & (POLLIN | POLLHUP | POLLERR))) flags |= DE_READ;
                    if ((wanted & DE_WRITE) && (revents & (POLLOUT | POLLHUP | POLLERR))) flags |= DE_WRITE;
                    // POLLRDHUP was requested only while no close was pending, so a close already
                    // recorded is not recorded again with a cleared error code.
                    if (hangup && (fds[i].events & POLLRDHUP)) {
                        flags |= DE_CLOSE;
                        error = PendingSocketError(fds[i].fd);
                    }
                }
                if (flags) {
                    d->BeforeEvent(flags);
                    d->OnEvent(flags, error);
                }
            }
        }

        // Checked after the events are handled, so a wait of 0 still delivers what was ready.
        if (ms >= 0 && TicksSince(start) >= ms) break;
    }
    return true;
}

}  // namespace netbase
