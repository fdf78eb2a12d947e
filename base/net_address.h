// NetAddress: an IPv4 endpoint (host name and/or address, port) as every
// socket, pool and HTTP client passes it, with name lookup and the system
// socket address record; plus the local host's name and addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sockaddr_in;

namespace netbase {

class NetAddress {
public:
    NetAddress() = default;
    NetAddress(uint32_t ip, uint16_t port) : ip_(ip), port_(port) {}
    // Sets the host through SetHost(text, use_dns); the value stays unresolved
    // when the text is not dotted and use_dns is false.
    NetAddress(const std::string& host, uint16_t port, bool use_dns);

    void Clear();

    // Clears the host name and sets the address.
    void SetHost(uint32_t ip);
    // Host name = text, address 0, then Resolve(true, use_dns).
    bool SetHost(const std::string& host, bool use_dns);
    // Sets the address and keeps the host name.
    void SetNumeric(uint32_t ip) { ip_ = ip; }
    void SetPort(uint16_t port) { port_ = port; }

    const std::string& hostname() const { return hostname_; }
    uint32_t ipv4() const { return ip_; }
    uint16_t port() const { return port_; }

    // True at once without a host name, or when not forced and the address is
    // already known; otherwise looks the name up and reports whether it gave one.
    bool Resolve(bool force, bool use_dns);

    std::string HostText() const;
    std::string PortText() const;
    std::string ToText() const;

    bool IsWildcard() const { return ip_ == 0; }
    bool NeedsLookup() const { return ip_ == 0 && !hostname_.empty(); }
    bool IsLoopback() const { return (ip_ >> 24) == 127; }
    bool IsPrivateRange() const;

    bool SameHost(const NetAddress& other) const;
    bool SamePort(const NetAddress& other) const { return port_ == other.port_; }
    bool operator==(const NetAddress& other) const { return SameHost(other) && SamePort(other); }
    bool operator!=(const NetAddress& other) const { return !(*this == other); }
    bool operator<(const NetAddress& other) const;
    size_t HashValue() const;

    // The host name is not used: an unresolved value gives INADDR_ANY.
    void FillSockaddr(sockaddr_in* out) const;
    void ReadSockaddr(const sockaddr_in& in);

private:
    std::string hostname_;
    uint32_t ip_ = 0;  // host byte order; 0 = none or "any"
    uint16_t port_ = 0;
};

struct NetAddressHash {
    size_t operator()(const NetAddress& a) const { return a.HashValue(); }
};

// Dotted text (in inet_addr's forms; "255.255.255.255" counts as not numeric),
// else with use_dns the first IPv4 address the resolver gives, else 0.
uint32_t ParseOrLookupIPv4(const std::string& text, bool use_dns);
std::string FormatIPv4(uint32_t ip);
std::string LocalHostName();
bool LocalIPv4List(std::vector<uint32_t>* out);

// Looks a host name up and gives its IPv4 addresses in host order (empty when
// it does not resolve). The default uses getaddrinfo; tests install their own
// so that no lookup ever waits for a network.
using HostResolver = std::function<std::vector<uint32_t>(const std::string& name)>;
// Installs a resolver (an empty function restores the system one) and returns
// the previous one.
HostResolver SetHostResolver(HostResolver resolver);

// Byte order between host and network for 16 and 32 bits.
uint16_t HostToNetwork16(uint16_t v);
uint32_t HostToNetwork32(uint32_t v);
uint16_t NetworkToHost16(uint16_t v);
uint32_t NetworkToHost32(uint32_t v);

}  // namespace netbase
