// ICMP echo: sends one echo request and says whether it was answered, timed
// out or was too big to leave without fragmentation. Uses a raw ICMP socket,
// or the unprivileged datagram kind where the system allows it; without
// either the pinger is not valid.
#pragma once

#include <cstdint>
#include <vector>

namespace netbase {

class IcmpPinger {
public:
    enum PingResult { PING_FAIL = 0, PING_TOO_LARGE = 1, PING_TIMEOUT = 2, PING_SUCCESS = 3 };

    IcmpPinger();
    ~IcmpPinger();
    IcmpPinger(const IcmpPinger&) = delete;
    IcmpPinger& operator=(const IcmpPinger&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    // ip in host order; the payload is `data_size` letters "z".
    PingResult Ping(uint32_t ip, uint32_t data_size, uint32_t timeout_ms, int ttl, bool allow_fragments);

private:
    int fd_ = -1;
    bool raw_ = false;  // raw sockets see the IP header and every ICMP packet
    uint16_t identifier_ = 0;
    uint16_t sequence_ = 0;
    std::vector<unsigned char> data_;
    std::vector<unsigned char> reply_;
};

}  // namespace netbase
