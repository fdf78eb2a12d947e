/*
 * Feeds Set-Cookie texts to a CookieJar and compares the whole Cookie header it builds for one
 * domain and path. One test walks a table of cases, each with a jar of its own; the other fills a
 * single jar past its limit and then clears it. The expected strings fix the output format as well
 * as the choice: newest cookie first, each ending in a semicolon, one space between them. Several
 * rows depend on arrival order, so the texts in a case must not be rearranged.
 */
#include "online/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using orvo::CookieJar;

namespace {

struct Case {
    const char* name;
    std::vector<const char*> set_cookies;  // in arrival order
    std::string domain;
    std::string path;
    // Compared exactly, so a missing space or semicolon fails too; empty means that no cookie
    // matched.
    std::string header;
};

TEST(CookieJar, HeaderValueTable) {
    const Case cases[] = {
        {"empty jar", {}, "kelda.test", "/", ""},
        {"later cookie first", {"a=1; domain=kelda.test; path=/", "b=2; domain=kelda.test; path=/"}, "kelda.test", "/",
         "b=2; a=1;"},
        {"suffix domain matches", {"a=1; domain=kelda.test; path=/"}, "www.kelda.test", "/", "a=1;"},
        {"leading dot is longer than the domain", {"a=1; domain=.kelda.test; path=/"}, "kelda.test", "/", ""},
        {"other domain", {"a=1; domain=other.test; path=/"}, "kelda.test", "/", ""},
        {"path prefix matches", {"a=1; domain=kelda.test; path=/music"}, "kelda.test", "x/music/song", "a=1;"},
        {"longer path does not", {"a=1; domain=kelda.test; path=/music"}, "kelda.test", "/", ""},
        {"request path taken from its first slash", {"a=1; domain=kelda.test; path=/"}, "kelda.test", "host/x", "a=1;"},
        {"no slash in the request path", {"a=1; domain=kelda.test; path=/"}, "kelda.test", "host", ""},
        // Two of one name: one entry, and with equal domains the one met
        // last in the walk (the older) stays.
        {"repeated name gives one entry", {"a=1; domain=kelda.test; path=/", "a=2; domain=kelda.test; path=/"},
         "kelda.test", "/", "a=1;"},
        {"a chosen narrower domain gives way to a wider one met later",
         {"a=wide; domain=test; path=/", "a=narrow; domain=kelda.test; path=/"}, "kelda.test", "/", "a=wide;"},
        {"a chosen wider domain gives way to a narrower one of no longer path",
         {"a=narrow; domain=kelda.test; path=/", "a=wide; domain=test; path=/"}, "kelda.test", "/", "a=narrow;"},
        {"a chosen wider domain stays before a narrower one of longer path",
         {"a=narrow; domain=kelda.test; path=/m", "a=wide; domain=test; path=/"}, "kelda.test", "/m", "a=wide;"},
        {"path runs to the end of the text", {"a=1; domain=kelda.test; path=/; HttpOnly"}, "kelda.test", "/", ""},
        {"value may be empty", {"a=; domain=kelda.test; path=/"}, "kelda.test", "/", "a=;"},
        // Malformed texts are ignored, never read past their end.
        {"no equals sign", {"garbage"}, "kelda.test", "/", ""},
        {"one part", {"a=1"}, "kelda.test", "/", ""},
        {"two parts", {"a=1; domain=kelda.test"}, "kelda.test", "/", ""},
        {"third part without equals", {"a=1; domain=kelda.test; path"}, "kelda.test", "/", ""},
        {"second part without equals", {"a=1; domain; path=/"}, "kelda.test", "/", ""},
        {"empty text", {""}, "kelda.test", "/", ""},
        {"null text", {nullptr}, "kelda.test", "/", ""},
        {"bad text leaves good ones", {"a=1; domain=kelda.test; path=/", "x=1;", "b=2; domain=kelda.test; path=/"},
         "kelda.test", "/", "b=2; a=1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new jar for each row, since a cookie left from the row before could show up in the
        // next header.
        CookieJar jar;
        for (const char* text : c.set_cookies) jar.AddSetCookie(text);
        EXPECT_EQ(jar.BuildCookieHeader(c.domain, c.path), c.header);
    }
}

TEST(CookieJar, AtMostTwentyAndClear) {
    CookieJar jar;
    // The joined string is a temporary that lives to the end of this statement, so the pointer
    // stays valid for the length of the call.
    for (int i = 0; i < 25; ++i) jar.AddSetCookie(("c" + std::to_string(i) + "=v; domain=kelda.test; path=/").c_str());
    const std::string header = jar.BuildCookieHeader("kelda.test", "/");
    std::string want;
    // Of c0 to c24 the five oldest are dropped, which leaves c24 down to c5, 24 - 5 + 1 = 20
    // cookies. The space goes before every cookie but the first.
    for (int i = 24; i >= 5; --i) want += (want.empty() ? "" : " ") + ("c" + std::to_string(i) + "=v;");
    EXPECT_EQ(header, want);
    jar.Clear();
    EXPECT_TRUE(jar.empty());
    EXPECT_EQ(jar.BuildCookieHeader("kelda.test", "/"), "");
}

}  // namespace
