/*
 * Keeps an IPv4 endpoint in host byte order and converts it where it meets the system's socket
 * address record. Host text goes through ParseOrLookupIPv4, which tries the dotted form first and
 * then asks Lookup, which uses the installed resolver or else getaddrinfo. The resolver is shared
 * by the whole process and guarded by a mutex. An address of 0 stands for "not resolved"
 * throughout, and the host name then takes over in comparisons.
 */
#include "base/net_address.h"

#include "platform/net/reserved_names.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace netbase {

namespace {

std::vector<uint32_t> SystemResolve(const std::string& name) {
    std::vector<uint32_t> out;
    // Reserved names give an empty result without a query being sent.
    if (platform::IsReservedInvalidName(name)) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return out;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        const uint32_t ip = ntohl(sin->sin_addr.s_addr);
        // Repeats are dropped but the order stays, as ParseOrLookupIPv4 takes the first entry.
        bool seen = false;
        for (uint32_t x : out) seen = seen || x == ip;
        if (!seen) out.push_back(ip);
    }
    freeaddrinfo(result);
    return out;
}

std::mutex g_resolver_mutex;
HostResolver g_resolver;

std::vector<uint32_t> Lookup(const std::string& name) {
    HostResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_resolver_mutex);
        // Copied under the lock and called outside it, so a slow lookup does not block other
        // threads and a resolver may itself call SetHostResolver.
        resolver = g_resolver;
    }
    return resolver ? resolver(name) : SystemResolve(name);
}

}  // namespace

HostResolver SetHostResolver(HostResolver resolver) {
    std::lock_guard<std::mutex> lock(g_resolver_mutex);
    HostResolver previous = std::move(g_resolver);
    g_resolver = std::move(resolver);
    return previous;
}

// The outcome of the lookup is not reported here; NeedsLookup() tells afterwards whether it
// failed.
NetAddress::NetAddress(const std::string& host, uint16_t port, bool use_dns) {
    SetHost(host, use_dns);
    SetPort(port);
}

void NetAddress::Clear() {
    hostname_.clear();
    ip_ = 0;
    port_ = 0;
}

void NetAddress::SetHost(uint32_t ip) {
    hostname_.clear();
    ip_ = ip;
}

bool NetAddress::SetHost(const std::string& host, bool use_dns) {
    hostname_ = host;
    ip_ = 0;
    return Resolve(true, use_dns);
}

bool NetAddress::Resolve(bool force, bool use_dns) {
    if (hostname_.empty()) return true;
    if (!force && ip_ != 0) return true;
    // A failed forced lookup replaces a known address with 0.
    ip_ = ParseOrLookupIPv4(hostname_, use_dns);
    return ip_ != 0;
}

std::string NetAddress::HostText() const { return hostname_.empty() ? FormatIPv4(ip_) : hostname_; }

std::string NetAddress::PortText() const { return std::to_string(port_); }

std::string NetAddress::ToText() const { return HostText() + ":" + PortText(); }

bool NetAddress::IsPrivateRange() const {
    return (ip_ >> 24) == 127 || (ip_ >> 24) == 10 || (ip_ >> 20) == 0xAC1 || (ip_ >> 16) == 0xC0A8;
}

// Known addresses decide alone, so two names for one address are the same host; names count when
// both sides are unresolved.
bool NetAddress::SameHost(const NetAddress& other) const {
    if (ip_ != other.ip_) return false;
    return ip_ != 0 || hostname_ == other.hostname_;
}

// Compares the same parts as operator==, so ordered containers and equality agree on what a
// duplicate is.
bool NetAddress::operator<(const NetAddress& other) const {
    if (ip_ != other.ip_) return ip_ < other.ip_;
    if (ip_ == 0 && hostname_ != other.hostname_) return hostname_ < other.hostname_;
    return port_ < other.port_;
}

// Leaves the host name out: unresolved endpoints on one port share a hash and are told apart by
// operator==.
size_t NetAddress::HashValue() const {
    return static_cast<size_t>(static_cast<uint32_t>(port_) * 65537u ^ ip_);
}

void NetAddress::FillSockaddr(sockaddr_in* out) const {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(port_);
    out->sin_addr.s_addr = ip_ == 0 ? htonl(INADDR_ANY) : htonl(ip_);
}

void NetAddress::ReadSockaddr(const sockaddr_in& in) {
    hostname_.clear();
    ip_ = ntohl(in.sin_addr.s_addr);
    port_ = ntohs(in.sin_port);
}

uint32_t ParseOrLookupIPv4(const std::string& text, bool use_dns) {
    const in_addr_t numeric = inet_addr(text.c_str());
    if (numeric != INADDR_NONE) return ntohl(numeric);
    if (!use_dns || text.empty()) return 0;
    const std::vector<uint32_t> found = Lookup(text);
    return found.empty() ? 0 : found.front();
}

std::string FormatIPv4(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

std::string LocalHostName() {
    // Zero-filled and one byte longer than what gethostname may use, so the text is terminated
    // even if cut short.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) return std::string();
    return buffer;
}

// Goes through Lookup, so an installed resolver decides the local addresses as well.
bool LocalIPv4List(std::vector<uint32_t>* out) {
    out->clear();
    const std::string name = LocalHostName();
    if (name.empty()) return false;
    *out = Lookup(name);
    return !out->empty();
}

uint16_t HostToNetwork16(uint16_t v) { return htons(v); }
uint32_t HostToNetwork32(uint32_t v) { return htonl(v); }
uint16_t NetworkToHost16(uint16_t v) { return ntohs(v); }
uint32_t NetworkToHost32(uint32_t v) { return ntohl(v); }

}  // namespace netbase
