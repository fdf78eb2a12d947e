/*
 * Opens an ICMP socket, sends hand-built echo requests through it and waits for the matching
 * answer. The constructor picks the socket kind and an identifier; a ping then builds the packet,
 * checksums it, sends it and polls until a reply fits or the time is up. Descriptor, sequence
 * number and reply buffer live on between pings without a lock, so one object serves one thread at
 * a time.
 */
#include "base/icmp_pinger.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/time.h"

namespace netbase {

namespace {

// Ones' complement sum over big-endian 16-bit words; an odd last byte counts as a high byte. For
// 08 00 00 01 00 01 the sum is 0x0802 and the result 0xF7FD.
uint16_t Checksum(const unsigned char* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

std::atomic<uint16_t> g_next_identifier{0};

}  // namespace

IcmpPinger::IcmpPinger() {
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw_ = fd_ >= 0;
    if (fd_ < 0) fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    // The counter keeps pingers of one process apart, since they share the process id.
    identifier_ = static_cast<uint16_t>(getpid() * 31 + g_next_identifier.fetch_add(1));
    reply_.resize(36);
}

IcmpPinger::~IcmpPinger() {
    if (fd_ >= 0) close(fd_);
}

IcmpPinger::PingResult IcmpPinger::Ping(uint32_t ip, uint32_t data_size, uint32_t timeout_ms, int ttl,
                                        bool allow_fragments) {
    // 28 bytes go to the IP and ICMP headers, so 65507 is the largest payload an IPv4 packet can
    // hold.
    if (fd_ < 0 || data_size > 65535 - 28) return PING_FAIL;
    if (data_.size() < data_size) data_.assign(data_size, 'z');
    reply_.resize(std::max<size_t>(reply_.size(), std::max<uint32_t>(data_size, 8) + 28 + 60));

    setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
    // With DO the kernel refuses an oversized packet with EMSGSIZE, which is where PING_TOO_LARGE
    // comes from.
    int pmtu = allow_fragments ? IP_PMTUDISC_DONT : IP_PMTUDISC_DO;
    setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof(pmtu));

    const uint16_t sequence = ++sequence_;
    std::vector<unsigned char> packet(8 + data_size);
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(identifier_ >> 8);
    packet[5] = static_cast<unsigned char>(identifier_);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    std::memcpy(packet.data() + 8, data_.data(), data_size);
    // Bytes 2 and 3 must still be zero here, because the sum covers them too.
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    if (sendto(fd_, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
        return errno == EMSGSIZE ? PING_TOO_LARGE : PING_FAIL;

    const uint32_t start = TickNow();
    for (;;) {
        // Recomputed on each pass, so unrelated packets cannot stretch the wait.
        const int32_t left = static_cast<int32_t>(timeout_ms) - TicksSince(start);
        pollfd pfd{fd_, POLLIN, 0};
        const int ready = poll(&pfd, 1, std::max<int32_t>(left, 0));
        if (ready < 0 && errno != EINTR) return PING_FAIL;
        if (ready > 0) {
            sockaddr_in from{};
            socklen_t from_len = sizeof(from);
            const ssize_t n = recvfrom(fd_, reply_.data(), reply_.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n > 0 && from.sin_addr.s_addr == htonl(ip)) {
                const unsigned char* icmp = reply_.data();
                size_t len = static_cast<size_t>(n);
                if (raw_) {
                    // The low nibble counts 32-bit words: 0x45 gives 5 * 4 = 20 bytes to skip.
                    const size_t header = (reply_[0] & 0x0F) * 4u;
                    icmp += header;
                    len = len > header ? len - header : 0;
                }
                // A raw socket also sees our own request on loopback; the
                // datagram kind puts its own identifier in, so only the
                // sequence is ours to check there.
                if (len >= 8 && icmp[0] == ICMP_ECHOREPLY && (icmp[6] << 8 | icmp[7]) == sequence &&
                    (!raw_ || (icmp[4] << 8 | icmp[5]) == identifier_))
                    return PING_SUCCESS;
            }
        }
        // Tested after the read, so even a timeout of 0 polls once and accepts a reply already
        // queued.
        if (TicksSince(start) >= static_cast<int32_t>(timeout_ms)) return PING_TIMEOUT;
    }
}

}  // namespace netbase
