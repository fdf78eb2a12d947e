// The machine's own network address as a peer on the local network sees it:
// the first IPv4 address of an interface that is up and not the loopback,
// with that interface's hardware address.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct LocalInterface {
    std::string ipv4;                  // dotted; empty when no such interface
    std::array<uint8_t, 6> mac{};      // the interface's hardware address
    bool has_mac = false;              // false when it has none of six bytes
};

LocalInterface FirstLocalInterface();

}  // namespace platform
