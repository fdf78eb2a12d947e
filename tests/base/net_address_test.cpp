/*
 * Checks how an address combines a host name, an IPv4 number and a port: parsing, lookup,
 * classification, comparison, hashing and conversion to sockaddr. An address can hold a name with
 * no number yet, and many tests turn on which of the two a call changes. The lookup function is
 * shared by the process, so the test that replaces it does so through an object that restores it.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>

#include <set>
#include <unordered_set>

#include "base/net_address.h"

using namespace netbase;

namespace {

// Answers from a fixed table: no test ever waits for a real lookup.
class FakeResolver {
public:
    FakeResolver() {
        // SetHostResolver returns the resolver it replaces, which is kept so that the destructor
        // can put it back however the test ends. Two addresses for the known name show which one
        // is picked; an empty list means that the lookup failed.
        previous_ = SetHostResolver([](const std::string& name) -> std::vector<uint32_t> {
            if (name == "known.test") return {0x0A000001, 0x0A000002};
            return {};
        });
    }
    ~FakeResolver() { SetHostResolver(previous_); }

private:
    HostResolver previous_;
};

}  // namespace

TEST(NetAddressTest, DottedTextResolvesWithoutLookup) {
    NetAddress a("127.0.0.1", 80, false);
    EXPECT_EQ(a.ipv4(), 0x7F000001u);
    EXPECT_FALSE(a.NeedsLookup());
    EXPECT_EQ(a.ToText(), "127.0.0.1:80");
    // inet_addr's shorter forms stay numeric.
    EXPECT_EQ(ParseOrLookupIPv4("127.1", false), 0x7F000001u);
    // The broadcast address cannot be told from an error.
    EXPECT_EQ(ParseOrLookupIPv4("255.255.255.255", false), 0u);
}

TEST(NetAddressTest, NamesStayUnresolvedWithoutDns) {
    NetAddress a("example.test", 8080, false);
    EXPECT_TRUE(a.NeedsLookup());
    // Without permission to look up, resolving fails and leaves the name as it was, so the text
    // still shows the name and not a zero address.
    EXPECT_FALSE(a.Resolve(false, false));
    EXPECT_EQ(a.ToText(), "example.test:8080");
    EXPECT_EQ(a.HostText(), "example.test");
    EXPECT_EQ(a.PortText(), "8080");
}

TEST(NetAddressTest, LookupThroughTheResolver) {
    FakeResolver fake;
    NetAddress a("known.test", 1, true);
    // The first of the two addresses in the answer is used.
    EXPECT_EQ(a.ipv4(), 0x0A000001u);
    EXPECT_EQ(a.ToText(), "known.test:1");  // the name is kept
    NetAddress b;
    // A failed lookup still stores the new name. The number stays 0, so the address goes on asking
    // for a lookup.
    EXPECT_FALSE(b.SetHost("unknown.test", true));
    EXPECT_EQ(b.ipv4(), 0u);
    EXPECT_TRUE(b.NeedsLookup());
    EXPECT_TRUE(NetAddress().Resolve(true, true));  // no name: nothing to do
}

TEST(NetAddressTest, LocalhostResolvesThroughTheSystem) {
    NetAddress a("localhost", 1, true);
    EXPECT_TRUE(a.IsLoopback());
}

TEST(NetAddressTest, SetHostAndSetNumeric) {
    NetAddress a("name.test", 5, false);
    // SetNumeric changes the number beneath the name, while SetHost with a number drops the name
    // and the text becomes dotted.
    a.SetNumeric(0x01020304);
    EXPECT_EQ(a.HostText(), "name.test");
    a.SetHost(0x01020304u);
    EXPECT_EQ(a.HostText(), "1.2.3.4");
    a.Clear();
    EXPECT_TRUE(a.IsWildcard());
    EXPECT_EQ(a.port(), 0);
}

TEST(NetAddressTest, Classification) {
    struct Case {
        const char* ip;
        bool priv;
        bool loop;
    } cases[] = {
        {"127.0.0.1", true, true},     {"10.1.2.3", true, false},      {"172.16.0.0", true, false},
        {"172.31.255.255", true, false}, {"172.32.0.0", false, false}, {"192.168.1.1", true, false},
        {"192.169.0.1", false, false},  {"128.0.0.1", false, false},
    };
    for (const auto& c : cases) {
        NetAddress a(c.ip, 0, false);
        EXPECT_EQ(a.IsPrivateRange(), c.priv) << c.ip;
        EXPECT_EQ(a.IsLoopback(), c.loop) << c.ip;
    }
}

TEST(NetAddressTest, EqualityOrderAndHash) {
    // Neither name is resolved, so the numbers are both 0 and the comparison has to use the names
    // to tell them apart.
    NetAddress x1("x.test", 80, false), x2("x.test", 80, false), y("y.test", 80, false);
    EXPECT_EQ(x1, x2);
    EXPECT_NE(x1, y);
    EXPECT_TRUE(x1 < y);
    EXPECT_FALSE(y < x1);
    NetAddress n1(0x0A000001, 80), n2(0x0A000001, 81), n3(0x0A000002, 1);
    // With equal numbers the port decides. Otherwise the number outranks it: port 81 on the lower
    // address comes before port 1 on the higher.
    EXPECT_TRUE(n1 < n2);
    EXPECT_TRUE(n2 < n3);
    // 80 * 65537 is 0x500050, the port in both halves; combined with 0x0A000001 it gives
    // 0x0A500051.
    EXPECT_EQ(n1.HashValue(), size_t(80u * 65537u ^ 0x0A000001u));
    std::set<NetAddress> ordered{x1, x2, y, n1, n2};
    EXPECT_EQ(ordered.size(), 4u);
    std::unordered_set<NetAddress, NetAddressHash> hashed{x1, x2, n1};
    EXPECT_EQ(hashed.size(), 2u);
}

TEST(NetAddressTest, SockaddrRoundTrip) {
    NetAddress a(0x7F000001, 0x1234);
    sockaddr_in sa;
    a.FillSockaddr(&sa);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(sa.sin_port, HostToNetwork16(0x1234));
    EXPECT_EQ(sa.sin_addr.s_addr, HostToNetwork32(0x7F000001));
    NetAddress b("keep.test", 1, false);
    // Reading a sockaddr replaces the name as well, so "keep.test" is gone and the text is
    // numeric.
    b.ReadSockaddr(sa);
    EXPECT_EQ(b.HostText(), "127.0.0.1");
    EXPECT_EQ(b.port(), 0x1234);
    NetAddress unresolved("far.test", 1, false);
    unresolved.FillSockaddr(&sa);
    EXPECT_EQ(sa.sin_addr.s_addr, 0u);
    EXPECT_EQ(NetworkToHost32(HostToNetwork32(0x01020304)), 0x01020304u);
    EXPECT_EQ(NetworkToHost16(HostToNetwork16(0x0102)), 0x0102u);
}

TEST(NetAddressTest, LocalHostName) { EXPECT_FALSE(LocalHostName().empty()); }
