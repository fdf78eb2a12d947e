/*
 * Puts rule checks in front of another server's sockets. FirewallSocketServer wraps the sockets it
 * creates in a FirewallSocket, which asks Permits when connecting, accepting or moving datagrams,
 * so a rule change affects existing sockets from their next call on. Data on an established stream
 * is not checked. A FirewallGroup keeps its own rule list and pushes changes into its servers,
 * locking itself first and then the server. Servers and groups are held as plain pointers, so a
 * group must outlive its servers and a server its sockets.
 */
#include "base/firewall_socket_server.h"

#include <algorithm>
#include <memory>

namespace netbase {

FirewallSocketServer::FirewallSocketServer(SocketServer* server, FirewallGroup* group)
    : server_(server), group_(group) {
    // Join adds the group's rules at once, which works here because the filter list and its mutex
    // are already constructed.
    if (group_) group_->Join(this);
}

FirewallSocketServer::~FirewallSocketServer() {
    // Leave waits for the group's lock, so no group rule change is still running on this server
    // when its members are destroyed.
    if (group_) group_->Leave(this);
}

void FirewallSocketServer::AddFilter(bool allow, FirewallProtocol protocol, FirewallDirection direction,
                                     const NetAddress& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.push_back(FirewallFilter{allow, protocol, direction, address});
}

void FirewallSocketServer::ClearFilters() {
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.clear();
}

bool FirewallSocketServer::Permits(FirewallProtocol protocol, FirewallDirection direction,
                                   const NetAddress& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Order matters: with "allow TCP out to port 80" before "deny any", a connect to port 80
    // passes and one to 443 is denied; the other way round both are denied.
    for (const FirewallFilter& f : filters_) {
        if (f.protocol != protocol && f.protocol != FP_ANY) continue;
        if (f.direction != direction && f.direction != FD_ANY) continue;
        if (f.address.ipv4() != address.ipv4() && f.address.ipv4() != 0) continue;
        if (f.address.port() != address.port() && f.address.port() != 0) continue;
        return f.allow;
    }
    return true;
}

Socket* FirewallSocketServer::CreateSocket(int type) {
    Socket* socket = server_->CreateSocket(type);
    // The filtering adapter needs the asynchronous interface, which the
    // system's sockets all have.
    auto* async = dynamic_cast<AsyncSocket*>(socket);
    if (!async) {
        delete socket;
        return nullptr;
    }
    return new FirewallSocket(this, async, type);
}

AsyncSocket* FirewallSocketServer::CreateAsyncSocket(int type) {
    AsyncSocket* socket = server_->CreateAsyncSocket(type);
    return socket ? new FirewallSocket(this, socket, type) : nullptr;
}

int FirewallSocket::Connect(const NetAddress& address) {
    if (type_ == SOCK_TYPE_STREAM && !server_->Permits(FP_TCP, FD_OUT, address)) {
        SetError(WSAEHOSTUNREACH);
        return -1;
    }
    return AsyncSocketAdapter::Connect(address);
}

int FirewallSocket::Send(const void* data, size_t length) {
    // Reporting success fits UDP, where a sender gets no sign of a lost datagram. Streams skip the
    // check, as Connect has already made it.
    if (type_ == SOCK_TYPE_DGRAM && !server_->Permits(FP_UDP, FD_OUT, GetRemoteAddress()))
        return static_cast<int>(length);
    return AsyncSocketAdapter::Send(data, length);
}

int FirewallSocket::SendTo(const void* data, size_t length, const NetAddress& address) {
    if (type_ == SOCK_TYPE_DGRAM && !server_->Permits(FP_UDP, FD_OUT, address)) return static_cast<int>(length);
    return AsyncSocketAdapter::SendTo(data, length, address);
}

int FirewallSocket::Recv(void* buffer, size_t size) {
    if (type_ != SOCK_TYPE_DGRAM || server_->Permits(FP_UDP, FD_IN, GetRemoteAddress()))
        return AsyncSocketAdapter::Recv(buffer, size);
    // Denied datagrams are read into the caller's buffer and discarded until the inner call
    // returns 0 or an error, which is passed on. On a non-blocking socket the caller thus sees an
    // empty queue.
    for (;;) {
        const int got = AsyncSocketAdapter::Recv(buffer, size);
        if (got <= 0) return got;
    }
}

int FirewallSocket::RecvFrom(void* buffer, size_t size, NetAddress* from) {
    if (type_ != SOCK_TYPE_DGRAM) return AsyncSocketAdapter::RecvFrom(buffer, size, from);
    for (;;) {
        // The sender goes into a local first, so the check also works when `from` is null.
        NetAddress source;
        const int got = AsyncSocketAdapter::RecvFrom(buffer, size, &source);
        if (from) *from = source;
        if (got <= 0 || server_->Permits(FP_UDP, FD_IN, source)) return got;
    }
}

Socket* FirewallSocket::Accept(NetAddress* from) {
    for (;;) {
        NetAddress peer;
        // The unique_ptr frees a denied connection at the end of the round, and the loop goes on
        // to the next peer, so a denied one does not hide a permitted one behind it.
        std::unique_ptr<Socket> socket(AsyncSocketAdapter::Accept(&peer));
        if (!socket) return nullptr;
        if (server_->Permits(FP_TCP, FD_IN, peer)) {
            if (from) *from = peer;
            return socket.release();
        }
        socket->Close();
    }
}

void FirewallGroup::Join(FirewallSocketServer* server) {
    // The lock covers both registering and replaying, so a rule added at the same moment reaches
    // the server once, by the replay or by AddFilter.
    std::lock_guard<std::mutex> lock(mutex_);
    servers_.push_back(server);
    // A server made after the rules (a request's, made on its worker) gets them too.
    for (const FirewallFilter& f : filters_) server->AddFilter(f.allow, f.protocol, f.direction, f.address);
}

void FirewallGroup::Leave(FirewallSocketServer* server) {
    std::lock_guard<std::mutex> lock(mutex_);
    servers_.erase(std::remove(servers_.begin(), servers_.end(), server), servers_.end());
}

void FirewallGroup::AddFilter(bool allow, FirewallProtocol protocol, FirewallDirection direction,
                              const NetAddress& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.push_back(FirewallFilter{allow, protocol, direction, address});
    for (FirewallSocketServer* server : servers_) server->AddFilter(allow, protocol, direction, address);
}

void FirewallGroup::ClearFilters() {
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.clear();
    // This also drops rules given to a server directly, since they share one list with the
    // group's.
    for (FirewallSocketServer* server : servers_) server->ClearFilters();
}

}  // namespace netbase
