// A socket server that runs another one's sockets behind a firewall: an
// ordered list of allow and deny rules decides which connections and
// datagrams pass, so a component can be tried as if behind one. A group
// applies rule changes to several such servers at once.
#pragma once

#include <mutex>
#include <vector>

#include "base/net_address.h"
#include "base/socket_adapters.h"
#include "base/socket_server.h"

namespace netbase {

enum FirewallProtocol { FP_UDP = 0, FP_TCP = 1, FP_ANY = 2 };
enum FirewallDirection { FD_IN = 0, FD_OUT = 1, FD_ANY = 2 };

struct FirewallFilter {
    bool allow = true;
    FirewallProtocol protocol = FP_ANY;
    FirewallDirection direction = FD_ANY;
    NetAddress address;  // IP 0: any address; port 0: any port
};

class FirewallGroup;

class FirewallSocketServer : public SocketServer {
public:
    // `server` (not owned) makes the sockets; `group` (or null) is joined.
    explicit FirewallSocketServer(SocketServer* server, FirewallGroup* group = nullptr);
    ~FirewallSocketServer() override;
    FirewallSocketServer(const FirewallSocketServer&) = delete;
    FirewallSocketServer& operator=(const FirewallSocketServer&) = delete;

    void AddFilter(bool allow, FirewallProtocol protocol, FirewallDirection direction, const NetAddress& address);
    void ClearFilters();
    // The first matching filter decides; with none matching, traffic passes.
    bool Permits(FirewallProtocol protocol, FirewallDirection direction, const NetAddress& address) const;

    Socket* CreateSocket(int type) override;
    AsyncSocket* CreateAsyncSocket(int type) override;
    bool Wait(int ms, bool process_io) override { return server_->Wait(ms, process_io); }
    void Wake() override { server_->Wake(); }

private:
    SocketServer* server_;
    FirewallGroup* group_;
    std::vector<FirewallFilter> filters_;
    mutable std::mutex mutex_;
};

// Filters a socket of the wrapped server; everything not filtered passes.
class FirewallSocket : public AsyncSocketAdapter {
public:
    // Takes ownership of `inner`; `type` is SOCK_TYPE_STREAM or SOCK_TYPE_DGRAM.
    FirewallSocket(FirewallSocketServer* server, AsyncSocket* inner, int type)
        : AsyncSocketAdapter(inner), server_(server), type_(type) {}

    // A denied connect fails with WSAEHOSTUNREACH.
    int Connect(const NetAddress& address) override;
    // A denied datagram is dropped but reported sent in full.
    int Send(const void* data, size_t length) override;
    int SendTo(const void* data, size_t length, const NetAddress& address) override;
    // Denied datagrams are read and dropped.
    int Recv(void* buffer, size_t size) override;
    int RecvFrom(void* buffer, size_t size, NetAddress* from) override;
    // Denied peers are accepted and closed at once.
    Socket* Accept(NetAddress* from) override;

private:
    FirewallSocketServer* server_;
    int type_;
};

class FirewallGroup {
public:
    // The joining server gets the group's rules so far.
    void Join(FirewallSocketServer* server);
    void Leave(FirewallSocketServer* server);
    // Applied to every joined server, in the order they joined.
    void AddFilter(bool allow, FirewallProtocol protocol, FirewallDirection direction, const NetAddress& address);
    void ClearFilters();

private:
    std::vector<FirewallSocketServer*> servers_;
    std::vector<FirewallFilter> filters_;
    std::mutex mutex_;  // taken before any server's own
};

}  // namespace netbase
