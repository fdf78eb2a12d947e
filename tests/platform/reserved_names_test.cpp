// Names under the reserved "invalid" domain never go to the system resolver.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/net_socket.h"
#include "platform/net/reserved_names.h"

namespace {

// Case and one closing dot are ignored. The last label must be exactly "invalid", so "a.Invalid"
// matches while "notinvalid" and "invalid.example" do not. The empty name and a lone dot are not
// reserved.
TEST(ReservedNames, OnlyTheInvalidDomainAndNamesUnderIt) {
    const struct {
        const char* host;
        bool reserved;
    } cases[] = {
        {"invalid", true},           {"INVALID", true},
        {"stats.orvo.invalid", true}, {"music-search.invalid.", true},
        {"a.Invalid", true},         {"notinvalid", false},
        {"invalid.example", false},  {"127.0.0.1", false},
        {"localhost", false},        {"", false},
        {".", false},                {"invali", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsReservedInvalidName(c.host), c.reserved) << c.host;
}

// The port and the callback are ordinary values, so the host name is what has to make this connect
// return -1.
TEST(ReservedNames, AConnectToAReservedNameFailsAtOnce) {
    EXPECT_EQ(platform::TcpConnect("stats.orvo.invalid", 80, 1, [] { return false; }), -1);
}

}  // namespace
