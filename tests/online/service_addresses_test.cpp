#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/service_addresses.h"
#include "tests/support/test_support.h"

using namespace orvo::online;
using namespace orvo_test;

TEST(ServiceAddresses, DefaultsAndOverridesTable) {
    const std::string ini = TempDir("service_addresses") + "/orvo.ini";
    WriteFileBytes(ini, "[services]\nLyrics-Search = http://127.0.0.1:8123/\n[other]\nmusic-search=http://x/\n");
    struct Case {
        const char* name;
        std::string defaults;
        std::string from_ini;
    };
    const std::vector<Case> cases = {
        {kMusicSearch, "http://music-search.invalid/", "http://music-search.invalid/"},
        {kListIndex, "http://list-index.invalid/", "http://list-index.invalid/"},
        {kLyricsSearch, "http://lyrics-search.invalid/", "http://127.0.0.1:8123/"},
        {"no-such-service", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceAddress(c.name, ""), c.defaults) << c.name;
        EXPECT_EQ(ServiceAddress(c.name, ini), c.from_ini) << c.name;
        EXPECT_EQ(ServiceAddress(c.name, ini + ".missing"), c.defaults) << c.name;
    }
}
