/*
 * Finds the machine's address in two passes over one getifaddrs list. The system lists an
 * interface once per address, so the first pass picks an IPv4 entry and the second looks for the
 * AF_PACKET entry of the same name, which carries the hardware address. Results are copied into
 * the returned struct before the list is freed.
 */
#include "platform/net/local_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace platform {

namespace {

// An interface without an address has a null ifa_addr, so that test must come before the family is
// read.
bool UsableIPv4(const ifaddrs* entry) {
    return entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
           !(entry->ifa_flags & IFF_LOOPBACK);
}

}  // namespace

LocalInterface FirstLocalInterface() {
    LocalInterface found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    const ifaddrs* chosen = nullptr;
    for (const ifaddrs* entry = list; entry && !chosen; entry = entry->ifa_next)
        if (UsableIPv4(entry)) chosen = entry;
    if (chosen) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) found.ipv4 = text;
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
            if (std::strcmp(entry->ifa_name, chosen->ifa_name) != 0) continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Only a six-byte address fits the mac array; with another length has_mac stays false
            // and the search goes on.
            if (link->sll_halen != found.mac.size()) continue;
            std::memcpy(found.mac.data(), link->sll_addr, found.mac.size());
            found.has_mac = true;
            break;
        }
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace platform
