// The firewall socket server over real sockets: listeners and datagram
// sockets on 127.0.0.1 to 127.0.0.3, all on the loopback interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/firewall_socket_server.h"
#include "base/physical_socket_server.h"
#include "tests/base/loopback.h"

using namespace netbase;
using orvo_test::RunUntil;

namespace {

constexpr uint32_t kHost1 = 0x7F000001, kHost2 = 0x7F000002, kHost3 = 0x7F000003;

// A blocking descriptor bound to `ip` at an ephemeral port (listening for TCP).
struct Endpoint {
    Endpoint(uint32_t ip, int type) {
        fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(ip);
        // The port is still 0, so the system picks a free one, and getsockname reads it back for
        // address.
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        // Once listening, the kernel completes connections by itself, so a client can connect
        // before the test calls accept.
        if (type == SOCK_STREAM) listen(fd, 8);
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        address = NetAddress(ip, ntohs(sa.sin_port));
    }
    ~Endpoint() { close(fd); }
    // A copy would close the same descriptor twice.
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    int fd;
    NetAddress address;
};

struct Watch : sigslot::has_slots {
    void OnConnect(AsyncSocket*) { connected = true; }
    bool connected = false;
};

TEST(FirewallSocketServer, TcpConnectsFollowTheFirstMatchingFilter) {
    // a2 and b2 share a host but differ in port, which separates a rule for one port from a rule
    // for the whole host.
    Endpoint a1(kHost1, SOCK_STREAM), a2(kHost2, SOCK_STREAM), b2(kHost2, SOCK_STREAM), a3(kHost3, SOCK_STREAM);
    struct Rule {
        bool allow;
        FirewallProtocol protocol;
        NetAddress address;
    };
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        bool a1, a2, b2, a3;  // passes
    };
    // Port 0 in a rule matches any port, and what no rule matches is allowed. In "allow one port
    // first", a2 stops at the allowing rule, b2 falls through to the denial of its host, and a1
    // and a3 match neither. With the two rules swapped, a2 would be denied.
    const Case cases[] = {
        {"no filters", {}, true, true, true, true},
        {"deny one host, any port", {{false, FP_TCP, NetAddress(kHost2, 0)}}, true, false, false, true},
        {"allow one port first",
         {{true, FP_TCP, a2.address}, {false, FP_TCP, NetAddress(kHost2, 0)}},
         true, true, false, true},
        {"a UDP rule leaves TCP alone", {{false, FP_UDP, NetAddress(0, 0)}}, true, true, true, true},
        {"deny all but one", {{true, FP_ANY, a3.address}, {false, FP_ANY, NetAddress()}}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New servers for each case keep filters from carrying over. The firewall is declared
        // second and so destroyed before the server it wraps.
        PhysicalSocketServer physical;
        FirewallSocketServer firewall(&physical);
        for (const Rule& r : c.rules) firewall.AddFilter(r.allow, r.protocol, FD_OUT, r.address);
        const std::pair<const Endpoint*, bool> targets[] = {{&a1, c.a1}, {&a2, c.a2}, {&b2, c.b2}, {&a3, c.a3}};
        for (const auto& [target, passes] : targets) {
            SCOPED_TRACE(target->address.ToText());
            std::unique_ptr<AsyncSocket> s(firewall.CreateAsyncSocket(SOCK_TYPE_STREAM));
            Watch watch;
            s->ConnectEvent.connect(&watch, &Watch::OnConnect);
            const int result = s->Connect(target->address);
            // A denied connect fails at once with an error of its own, so there is no event to
            // wait for.
            if (!passes) {
                EXPECT_EQ(-1, result);
                EXPECT_EQ(WSAEHOSTUNREACH, s->GetError());
                continue;
            }
            ASSERT_TRUE(result == 0 || IsBlockingError(s->GetError()));
            EXPECT_TRUE(RunUntil(physical, [&] { return watch.connected; }));
            // Accepting from this listener shows that the connection reached the intended target,
            // and empties its queue for the next case.
            const int peer = accept4(target->fd, nullptr, nullptr, SOCK_CLOEXEC);
            EXPECT_GE(peer, 0);
            close(peer);
        }
    }
}

TEST(FirewallSocketServer, DeniedDatagramsVanishOnBothSides) {
    PhysicalSocketServer physical;
    FirewallSocketServer firewall(&physical);
    Endpoint peer2(kHost2, SOCK_DGRAM), peer3(kHost3, SOCK_DGRAM);
    // The outgoing rule names one port and the incoming one the whole host, so each direction is
    // filtered by its own rule.
    firewall.AddFilter(false, FP_UDP, FD_OUT, peer2.address);
    firewall.AddFilter(false, FP_UDP, FD_IN, NetAddress(kHost2, 0));

    std::unique_ptr<AsyncSocket> s(firewall.CreateAsyncSocket(SOCK_TYPE_DGRAM));
    ASSERT_EQ(0, s->Bind(NetAddress(orvo_test::kLoopback, 0)));
    const NetAddress local = s->GetLocalAddress();

    // A denied send reports its whole length; only the allowed one arrives.
    EXPECT_EQ(7, s->SendTo("denied!", 7, peer2.address));
    EXPECT_EQ(5, s->SendTo("fine!", 5, peer3.address));
    char buffer[64];
    // This descriptor blocks, so the call waits for the allowed datagram. The denied one was sent
    // earlier and would have come by then; the next read uses MSG_DONTWAIT because nothing should
    // arrive.
    EXPECT_EQ(5, recv(peer3.fd, buffer, sizeof buffer, 0));
    EXPECT_EQ(-1, recv(peer2.fd, buffer, sizeof buffer, MSG_DONTWAIT));

    // Datagrams from the denied host are read and dropped; the next allowed one comes.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(local.ipv4());
    to.sin_port = htons(local.port());
    sendto(peer2.fd, "drop1", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(peer2.fd, "drop2", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sendto(peer3.fd, "keep", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The condition never holds, so this just lets the server run until the limit.
    RunUntil(physical, [] { return false; }, 100);
    NetAddress from;
    // Two denied datagrams are queued ahead, so one call must read past both, and from must name
    // the sender of the third.
    EXPECT_EQ(4, s->RecvFrom(buffer, sizeof buffer, &from));
    EXPECT_EQ("keep", std::string(buffer, 4));
    EXPECT_EQ(peer3.address.ToText(), from.ToText());

    // Only denied ones waiting: all dropped, the receive would block.
    sendto(peer2.fd, "drop3", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    RunUntil(physical, [] { return false; }, 100);
    EXPECT_EQ(-1, s->RecvFrom(buffer, sizeof buffer, &from));
    EXPECT_TRUE(IsBlockingError(s->GetError()));

    // A connected datagram socket to the denied host: sends vanish, receives drop all.
    std::unique_ptr<AsyncSocket> c(firewall.CreateAsyncSocket(SOCK_TYPE_DGRAM));
    // Unlike a TCP connect, this succeeds towards a denied address; the filter acts on each
    // datagram instead.
    ASSERT_EQ(0, c->Connect(peer2.address));
    EXPECT_EQ(3, c->Send("abc", 3));
    EXPECT_EQ(-1, recv(peer2.fd, buffer, sizeof buffer, MSG_DONTWAIT));
    const NetAddress c_local = c->GetLocalAddress();
    to.sin_addr.s_addr = htonl(c_local.ipv4());
    to.sin_port = htons(c_local.port());
    // A connected datagram socket takes datagrams only from its peer, and peer2 is that peer, so
    // the kernel lets this one in and it is the firewall that drops it.
    sendto(peer2.fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    RunUntil(physical, [] { return false; }, 100);
    EXPECT_EQ(-1, c->Recv(buffer, sizeof buffer));
}

TEST(FirewallSocketServer, DeniedPeersAreNotAccepted) {
    PhysicalSocketServer physical;
    FirewallSocketServer firewall(&physical);
    firewall.AddFilter(false, FP_TCP, FD_IN, NetAddress(kHost2, 0));
    std::unique_ptr<AsyncSocket> listener(firewall.CreateAsyncSocket(SOCK_TYPE_STREAM));
    ASSERT_EQ(0, listener->Bind(NetAddress(orvo_test::kLoopback, 0)));
    ASSERT_EQ(0, listener->Listen(8));
    const NetAddress at = listener->GetLocalAddress();
    // Uses plain system sockets bound to the given source address, as the rule looks at where the
    // peer comes from. sa is then refilled with the destination. The caller closes the descriptor.
    auto connect_from = [&](uint32_t ip) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(ip);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        sa.sin_addr.s_addr = htonl(at.ipv4());
        sa.sin_port = htons(at.port());
        // Succeeds even for the denied host, because the kernel finishes the handshake before
        // Accept can look at the peer.
        EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
        return fd;
    };
    // Connecting first puts the denied peer at the head of the queue, so a single Accept must pass
    // over it to return the allowed one.
    const int denied = connect_from(kHost2);
    const int allowed = connect_from(kHost3);
    RunUntil(physical, [] { return false; }, 100);
    NetAddress peer;
    std::unique_ptr<Socket> accepted(listener->Accept(&peer));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(kHost3, peer.ipv4());
    // The denied peer was closed at once.
    char c;
    // 0 means the other end closed the connection; were it still open, this blocking read would
    // wait.
    EXPECT_EQ(0, recv(denied, &c, 1, 0));
    EXPECT_EQ(nullptr, listener->Accept(&peer));
    close(denied);
    close(allowed);
}

TEST(FirewallGroup, RulesReachEveryServerOfTheGroupAndLaterOnes) {
    PhysicalSocketServer physical;
    // Declared before the servers so that it outlives them. A rule reaches members that joined
    // before it was added, and one that joins later takes over the rules already there.
    FirewallGroup group;
    auto first = std::make_unique<FirewallSocketServer>(&physical, &group);
    FirewallSocketServer second(&physical, &group);
    group.AddFilter(false, FP_TCP, FD_OUT, NetAddress(kHost2, 0));
    FirewallSocketServer later(&physical, &group);
    const NetAddress target(kHost2, 1234);
    for (FirewallSocketServer* s : {first.get(), &second, &later}) EXPECT_FALSE(s->Permits(FP_TCP, FD_OUT, target));
    first.reset();  // leaves the group
    // Runs after a member is gone, so the group must no longer hold a pointer to it.
    group.ClearFilters();
    for (FirewallSocketServer* s : {&second, &later}) EXPECT_TRUE(s->Permits(FP_TCP, FD_OUT, target));
}

}  // namespace
