/*
 * Checks how a service's address is found from its name: a built-in default, an entry in the
 * [services] section of an ini file, or a "name=address" assignment made while the program runs.
 * Lookups that pass an ini path, even an empty one, are compared with defaults and file values,
 * while lookups by name alone show what the assignments left behind. An accepted assignment stays
 * in force for later lookups, so the order of calls inside a test matters. A refused one leaves
 * the earlier entry standing, and an unknown name gives an empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/service_addresses.h"
#include "tests/support/test_support.h"

using namespace orvo::online;
using namespace orvo_test;

TEST(ServiceAddresses, DefaultsAndOverridesTable) {
    const std::string ini = TempDir("service_addresses") + "/orvo.ini";
    // The key is written in another letter case and with spaces around "=", and must still be
    // found. The music-search entry sits under [other], so it must not count.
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
        {kSongPrefix, "http://songs.invalid/", "http://songs.invalid/"},
        {kLyricsUpload, "http://lyrics-upload.invalid/", "http://lyrics-upload.invalid/"},
        {kExampleStream, "http://radio.orvo.invalid/", "http://radio.orvo.invalid/"},
        {"no-such-service", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceAddress(c.name, ""), c.defaults) << c.name;
        EXPECT_EQ(ServiceAddress(c.name, ini), c.from_ini) << c.name;
        // A path with no file behind it falls back to the default, just as an empty path does.
        EXPECT_EQ(ServiceAddress(c.name, ini + ".missing"), c.defaults) << c.name;
    }
}

// An accepted address comes back with a closing slash, added if it was left out: ":8123" is read
// back as ":8123/". Refused are https, a port that is absent, 0 or 70000, a space or line break in
// the host, a path after the port, an unknown service and a text without "=".
TEST(ServiceAddresses, RunOverridesTable) {
    struct Case {
        std::string assignment;
        bool taken;
        std::string entry;  // music-search afterwards
    };
    // Each case sees the entries the ones before it left.
    const std::vector<Case> cases = {
        {"music-search=http://127.0.0.1:8123", true, "http://127.0.0.1:8123/"},
        {"music-search=http://localhost:9/", true, "http://localhost:9/"},
        {"music-search=https://127.0.0.1:8123", false, "http://localhost:9/"},
        {"music-search=http://127.0.0.1", false, "http://localhost:9/"},
        {"music-search=http://127.0.0.1:0", false, "http://localhost:9/"},
        {"music-search=http://127.0.0.1:70000", false, "http://localhost:9/"},
        {"music-search=http://a b:80", false, "http://localhost:9/"},
        {"music-search=http://h:80/x", false, "http://localhost:9/"},
        {"music-search=http://h\r\nX:80", false, "http://localhost:9/"},
        {"no-such-service=http://127.0.0.1:80", false, "http://localhost:9/"},
        {"music-search", false, "http://localhost:9/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverrideServiceAddress(c.assignment), c.taken) << c.assignment;
        // From the third case on, the entry must stay at the second case's address, which shows
        // that a refusal neither clears nor half-writes it.
        EXPECT_EQ(ServiceAddress(kMusicSearch), c.entry) << c.assignment;
    }
    // Assignments to music-search must not leak into another service, and the refused unknown name
    // must not have become an entry.
    EXPECT_EQ(ServiceAddress(kListIndex), "http://list-index.invalid/");
    EXPECT_EQ(ServiceAddress("no-such-service"), "");
}

TEST(ServiceAddresses, TheCookieDomainIsABareHostName) {
    EXPECT_EQ(ServiceAddress(kCookieDomain, ""), "kelda.invalid");
    EXPECT_EQ(ServiceAddress(kMusicScript, ""), "http://script.kelda.invalid/");
    EXPECT_EQ(ServiceAddress(kMusicHome, ""), "http://www.kelda.invalid/");
    // The rule for this name is the reverse of the others': a full address is refused and a plain
    // host taken, without scheme, port or closing slash.
    EXPECT_FALSE(OverrideServiceAddress("cookie-domain=http://127.0.0.1:80"));
    EXPECT_FALSE(OverrideServiceAddress("cookie-domain=a b"));
    EXPECT_FALSE(OverrideServiceAddress("cookie-domain="));
    EXPECT_EQ(ServiceAddress(kCookieDomain), "kelda.invalid");
    EXPECT_TRUE(OverrideServiceAddress("cookie-domain=kelda.test"));
    EXPECT_EQ(ServiceAddress(kCookieDomain), "kelda.test");
}

TEST(ServiceAddresses, OnlyARealHostCountsAsSetUp) {
    // The defaults are reserved names no request reaches.
    for (const char* name : {kLyricsSearch, kLyricsUpload, kSongPrefix, kCookieDomain})
        EXPECT_FALSE(ServiceSetUp(name)) << name;
    // An unknown name has an empty address, which does not count as set up either.
    EXPECT_FALSE(ServiceSetUp("no-such-service"));
    EXPECT_TRUE(OverrideServiceAddress("lyrics-upload=http://127.0.0.1:8123"));
    EXPECT_TRUE(ServiceSetUp(kLyricsUpload));
    // "invalid" stands in the middle of this host, not at its end. A search for the word anywhere
    // in the name would wrongly call the service not set up.
    EXPECT_TRUE(OverrideServiceAddress("song-prefix=http://lyrics.invalid.example:80"));
    EXPECT_TRUE(ServiceSetUp(kSongPrefix));
}
