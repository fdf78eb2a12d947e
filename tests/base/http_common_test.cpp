/*
 * Checks the HTTP helpers from the table lookups up to whole messages: header storage, bodies,
 * first lines, connection reuse, attribute lists, dates, numbers and bounded text. Several tests
 * walk a local table of cases and stream the input into the failure message, so a broken row can
 * be found by its text. Each test builds its own objects and shares no state with the others, so
 * they can run in any order. Rows that expect failure carry placeholder results, which the loops
 * skip.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/http_common.h"

using namespace netbase;

namespace {

// Collects the values in the order the range yields them. The header tests compare whole vectors,
// so they check the order of repeated headers as well as their number.
std::vector<std::string> Values(const HttpData& d, const std::string& name) {
    std::vector<std::string> out;
    auto range = d.HeaderRange(name);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

// A document whose size is unknown.
class UnsizedStream : public MemoryStream {
public:
    // Refusing to report a size is what drives SetContent to chunked transfer in the body test.
    bool GetSize(size_t*) const override { return false; }
};

}  // namespace

TEST(HttpCommonTest, Tables) {
    EXPECT_STREQ(ToString(HV_HEAD), "HEAD");
    EXPECT_STREQ(ToString(HVER_1_0), "1.0");
    EXPECT_STREQ(ToString(HH_WWW_AUTHENTICATE), "WWW-Authenticate");
    EXPECT_STREQ(ToString(HH_TRANSFER_ENCODING), "Transfer-Encoding");
    HttpHeader h;
    EXPECT_TRUE(FromString(h, "content-LENGTH"));
    EXPECT_EQ(h, HH_CONTENT_LENGTH);
    // One extra letter must fail, so a lookup that compared only a prefix would be caught here.
    EXPECT_FALSE(FromString(h, "Content-Lengthx"));
    HttpVerb v;
    EXPECT_TRUE(FromString(v, "delete"));
    EXPECT_EQ(v, HV_DELETE);
    EXPECT_FALSE(FromString(v, "PATCH"));
    EXPECT_TRUE(HttpStatusIsInformational(100));
    // Responses with 204, 304 and 1xx codes end at their headers. Expecting a body after one would
    // make a reader consume the next response on the connection.
    EXPECT_FALSE(HttpStatusHasBody(204));
    EXPECT_FALSE(HttpStatusHasBody(304));
    EXPECT_FALSE(HttpStatusHasBody(101));
    EXPECT_TRUE(HttpStatusHasBody(200));
    EXPECT_TRUE(HttpStatusIsCacheable(410));
    EXPECT_FALSE(HttpStatusIsCacheable(302));
    EXPECT_FALSE(HttpHeaderPassesProxies(HH_TE));
    EXPECT_TRUE(HttpHeaderPassesProxies(HH_HOST));
    // Cookie dates contain commas, so Set-Cookie values joined with commas could not be split
    // apart again.
    EXPECT_FALSE(HttpHeaderJoins(HH_SET_COOKIE));
    EXPECT_TRUE(HttpHeaderJoins(HH_COOKIE));
}

TEST(HttpCommonTest, HeaderModes) {
    // Here expected holds what remains after adding "a" and then "b" under the same name. HC_AUTO
    // decides by header: X-Unknown ends as "a,b", while Set-Cookie keeps two entries. HC_REPLACE
    // leaves the last value and HC_NEW the first.
    struct Case {
        const char* name;
        HeaderCombine mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"X-Thing", HC_YES, {"a,b"}},
        {"X-Thing", HC_NO, {"a", "b"}},
        {"Set-Cookie", HC_AUTO, {"a", "b"}},
        {"WWW-Authenticate", HC_AUTO, {"a", "b"}},
        {"X-Unknown", HC_AUTO, {"a,b"}},
        {"Cookie", HC_AUTO, {"a,b"}},
        {"X-Thing", HC_REPLACE, {"b"}},
        {"X-Thing", HC_NEW, {"a"}},
    };
    for (const auto& c : cases) {
        // A fresh object for each row matters because X-Thing appears under several modes, and
        // leftovers would change the result.
        HttpRequestData d;
        d.ChangeHeader(c.name, "a", c.mode);
        d.ChangeHeader(c.name, "b", c.mode);
        EXPECT_EQ(Values(d, c.name), c.expected) << c.name << " mode " << c.mode;
    }
    HttpRequestData d;
    d.SetHeader(HH_CONTENT_LENGTH, "5");
    // Passing false keeps the value already present, so "0" is dropped and "5" survives.
    d.SetHeader(HH_CONTENT_LENGTH, "0", false);
    std::string value;
    EXPECT_TRUE(d.HasHeader(HH_CONTENT_LENGTH, &value));
    EXPECT_EQ(value, "5");
    // Stored by a lower-case string and then found through the enum, which shows that both routes
    // reach the same entry whatever the case.
    d.AddHeader("content-type", "text/plain");
    EXPECT_TRUE(d.HasHeader(HH_CONTENT_TYPE, &value));
    EXPECT_EQ(value, "text/plain");
    d.AddHeader(HH_SET_COOKIE, "x=1");
    d.AddHeader(HH_SET_COOKIE, "y=2");
    // Unlike the SetHeader call above, false does not hold back this value: Set-Cookie still gains
    // a third entry.
    d.AddHeader(HH_SET_COOKIE, "z=3", false);
    EXPECT_EQ(Values(d, "set-cookie"), (std::vector<std::string>{"x=1", "y=2", "z=3"}));
    d.ClearHeader(HH_SET_COOKIE);
    EXPECT_FALSE(d.HasHeader("Set-Cookie"));
    EXPECT_FALSE(d.HasHeader("Nothing"));
}

TEST(HttpCommonTest, ContentSetsLengthOrChunked) {
    HttpRequestData d;
    // The stream is handed over as a raw pointer and not deleted here. Its ten characters become
    // the Content-Length of "10", and no Transfer-Encoding is added, since a message is framed by
    // one or the other.
    d.SetContent("application/octet-stream", new MemoryStream("0123456789"));
    std::string value;
    EXPECT_TRUE(d.HasHeader(HH_CONTENT_LENGTH, &value));
    EXPECT_EQ(value, "10");
    EXPECT_FALSE(d.HasHeader(HH_TRANSFER_ENCODING));
    HttpResponseData r;
    r.SetContent("text/plain", new UnsizedStream);
    EXPECT_TRUE(r.HasHeader(HH_TRANSFER_ENCODING, &value));
    EXPECT_EQ(value, "chunked");
    // Stops the test if no document was attached, because the null check after Clear would then
    // prove nothing.
    ASSERT_TRUE(r.document);
    r.Clear(true);
    EXPECT_FALSE(r.document);
    EXPECT_EQ(r.begin(), r.end());
    EXPECT_EQ(r.scode, 500u);
    r.SetRedirect("/elsewhere", 301);
    EXPECT_TRUE(r.HasHeader(HH_LOCATION, &value));
    EXPECT_EQ(value, "/elsewhere");
    EXPECT_EQ(r.scode, 301u);
}

TEST(HttpCommonTest, FirstLines) {
    char buf[128];
    HttpRequestData req;
    req.verb = HV_GET;
    req.path = "/a?b=1";
    EXPECT_EQ(req.FormatLeader(buf, sizeof(buf)), std::strlen("GET /a?b=1 HTTP/1.1"));
    EXPECT_STREQ(buf, "GET /a?b=1 HTTP/1.1");
    // The size counts the terminator, so 6 bytes hold the five characters "GET /". The return
    // value is the length stored, not the length the full line would need.
    EXPECT_EQ(req.FormatLeader(buf, 6), 5u);  // cut to fit
    EXPECT_STREQ(buf, "GET /");

    HttpResponseData res;
    res.scode = 404;
    // With no message set, the line ends right after the code, without a trailing space.
    res.FormatLeader(buf, sizeof(buf));
    EXPECT_STREQ(buf, "HTTP/1.1 404");
    res.message = "Not Found";
    res.version = HVER_1_0;
    res.FormatLeader(buf, sizeof(buf));
    EXPECT_STREQ(buf, "HTTP/1.0 404 Not Found");

    // Only HE_NONE rows have their code, message and version compared.
    struct ResponseCase {
        const char* line;
        HttpError error;
        uint32_t code;
        const char* message;
        HttpVersion version;
    } responses[] = {
        {"HTTP/1.1 404", HE_NONE, 404, "", HVER_1_1},
        {"HTTP/1.0 200 OK", HE_NONE, 200, "OK", HVER_1_0},
        {"HTTP/1.1 301   Moved Permanently", HE_NONE, 301, "Moved Permanently", HVER_1_1},
        {"HTTP/2.0 200 OK", HE_PROTOCOL, 0, nullptr, HVER_1_1},
        {"HTTP/1.2 200 OK", HE_PROTOCOL, 0, nullptr, HVER_1_1},
        {"HTTP/1.1", HE_PROTOCOL, 0, nullptr, HVER_1_1},
        {"ICY 200 OK", HE_PROTOCOL, 0, nullptr, HVER_1_1},
        {"HTTP/1.1 99999999999 Big", HE_PROTOCOL, 0, nullptr, HVER_1_1},
        {"", HE_PROTOCOL, 0, nullptr, HVER_1_1},
    };
    for (const auto& c : responses) {
        HttpResponseData r;
        // Clearing the code first means a successful parse has to write it for the check to pass.
        r.scode = 0;
        EXPECT_EQ(r.ParseLeader(c.line, std::strlen(c.line)), c.error) << c.line;
        // Must come before the message check, since failing rows hold a null message that cannot
        // be compared with a string.
        if (c.error != HE_NONE) continue;
        EXPECT_EQ(r.scode, c.code) << c.line;
        EXPECT_EQ(r.message, c.message) << c.line;
        EXPECT_EQ(r.version, c.version) << c.line;
    }

    struct RequestCase {
        const char* line;
        HttpError error;
        HttpVerb verb;
        const char* path;
        HttpVersion version;
    } requests[] = {
        {"GET /x HTTP/1.0", HE_NONE, HV_GET, "/x", HVER_1_0},
        {"POST http://h/p?q HTTP/1.1", HE_NONE, HV_POST, "http://h/p?q", HVER_1_1},
        {"BREW /pot HTTP/1.1", HE_PROTOCOL, HV_GET, nullptr, HVER_1_1},
        {"GET /x HTTP/2.0", HE_PROTOCOL, HV_GET, nullptr, HVER_1_1},
        {"GET /x", HE_PROTOCOL, HV_GET, nullptr, HVER_1_1},
        {"GET HTTP/1.1", HE_PROTOCOL, HV_GET, nullptr, HVER_1_1},
    };
    for (const auto& c : requests) {
        HttpRequestData r;
        // The marker shows that a failed parse leaves the path as it was, even for "GET /x
        // HTTP/2.0", where only the version is wrong.
        r.path = "kept";
        EXPECT_EQ(r.ParseLeader(c.line, std::strlen(c.line)), c.error) << c.line;
        if (c.error != HE_NONE) {
            EXPECT_EQ(r.path, "kept") << c.line;
            continue;
        }
        EXPECT_EQ(r.verb, c.verb) << c.line;
        EXPECT_EQ(r.path, c.path) << c.line;
        EXPECT_EQ(r.version, c.version) << c.line;
    }
}

TEST(HttpCommonTest, KeepsConnection) {
    HttpResponseData r;
    r.version = HVER_1_1;
    // Without a connection header the version decides: 1.1 stays open and 1.0 closes.
    EXPECT_TRUE(HttpKeepsConnection(r));
    r.version = HVER_1_0;
    EXPECT_FALSE(HttpKeepsConnection(r));
    r.SetHeader(HH_CONNECTION, "keep-alive");
    EXPECT_TRUE(HttpKeepsConnection(r));
    r.SetHeader(HH_PROXY_CONNECTION, "close");  // checked first
    EXPECT_FALSE(HttpKeepsConnection(r));
    r.version = HVER_1_1;
    // Removed so that the final "close" result can come only from the Connection header.
    r.ClearHeader(HH_PROXY_CONNECTION);
    r.SetHeader(HH_CONNECTION, "close");
    EXPECT_FALSE(HttpKeepsConnection(r));
}

TEST(HttpCommonTest, HeaderAttributes) {
    // Attributes are expected in text order, and a bare word gets an empty value. Inside quotes a
    // backslash protects the next character and is itself dropped; a missing closing quote ends
    // the value at the end of the text.
    struct Case {
        const char* text;
        HttpAttributeList expected;
    } cases[] = {
        {"Digest realm=\"a b\", nonce=xyz, qop", {{"Digest", ""}, {"realm", "a b"}, {"nonce", "xyz"}, {"qop", ""}}},
        {"NTLM TlRMTVNTUAACAAAA==", {{"NTLM", ""}, {"TlRMTVNTUAACAAAA==", ""}}},
        {"Negotiate YII=", {{"Negotiate", ""}, {"YII=", ""}}},
        {"max-age=60,no-cache", {{"max-age", "60"}, {"no-cache", ""}}},
        // A trailing "=" belongs to the name, as in Base64 tokens.
        {"a=\"q\\\"uo\\\\te\" b=", {{"a", "q\"uo\\te"}, {"b=", ""}}},
        {"a=\"unterminated", {{"a", "unterminated"}}},
        {"   ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        HttpAttributeList got;
        ParseHeaderAttributes(c.text, std::strlen(c.text), &got);
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // Two names that differ only in case show that the lookup is exact: "Realm" skips the first
    // entry, and "REALM" matches neither.
    HttpAttributeList list{{"realm", "r"}, {"Realm", "R"}};
    std::string value, name;
    EXPECT_TRUE(FindHeaderAttribute(list, "Realm", &value));
    EXPECT_EQ(value, "R");
    EXPECT_FALSE(FindHeaderAttribute(list, "REALM", &value));
    EXPECT_TRUE(HeaderAttributeAt(list, 0, &name, &value));
    EXPECT_EQ(name, "realm");
    // The list has two entries, so index 2 is the first one out of range.
    EXPECT_FALSE(HeaderAttributeAt(list, 2, &name, &value));
    EXPECT_EQ(QuoteHeaderValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

TEST(HttpCommonTest, Dates) {
    const time_t base = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    // A zone ahead of GMT is subtracted: 08:49:37 +0100 is 07:49:37 GMT, or base - 3600. The
    // weekday is not checked against the date, as 6 January 1994 passes as a Sunday. Years 00 to
    // 49 count from 2000, while 50 to 99 and three-digit years count from 1900, so 100 gives 2000.
    // Second 60 is accepted and runs into the next minute, hence base + 23. The 1800 and 9999 rows
    // need a time_t wider than 32 bits.
    struct Case {
        const char* text;
        bool ok;
        time_t expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, base},
        {"Sun, 06 Nov 1994 08:49:37 UT", true, base},
        {"Sun, 06 Nov 1994 08:49:37 +0100", true, base - 3600},
        {"Sun, 06 Nov 1994 08:49:37 -0130", true, base + 5400},
        {"Sun, 06 Nov 1994 08:49:37 EST", true, base + 18000},
        {"Sun, 06 Nov 1994 08:49:37 PDT", true, base + 7 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 Z", false, 0},
        {"Sun, 06 Nov 1994 08:49:37 A", true, base + 3600},
        {"Sun, 06 Nov 1994 08:49:37 Y", true, base - 12 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 GMT\r\n", true, base},
        {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
        {"Mon, 06 Jun 1994 08:49:37 GMT", true, base - 153 * 86400},
        {"Sun, 06 Jan 1994 08:49:37 GMT", true, base - 304 * 86400},
        {"Sun, 06 Nov 1994 08:49:37 XYZ", false, 0},
        {"Sun, 06 Nov 1994 08:49:37 +01", false, 0},
        {"Sun, 06 Nov 1994 08:49:37 +01x0", false, 0},
        {"Sun, 06 Nov 1994 08:49:37", false, 0},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", false, 0},
        {"Sun, 32 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 25:49:37 GMT", false, 0},
        {"Sunday, 06-Nov-94 08:49:37 GMT", false, 0},
        // Short years, and the whole range of four-digit ones.
        {"Sun, 06 Nov 94 08:49:37 GMT", true, base},
        {"Sun, 06 Nov 094 08:49:37 GMT", true, base},
        {"Sat, 01 Jan 00 00:00:00 GMT", true, 946684800},
        {"Sat, 01 Jan 100 00:00:00 GMT", true, 946684800},
        {"Fri, 31 Dec 49 23:59:59 GMT", true, 2524607999},
        {"Sun, 01 Jan 50 00:00:00 GMT", true, -631152000},
        {"Wed, 01 Jan 1800 00:00:00 GMT", true, -5364662400},
        {"Fri, 31 Dec 9999 23:59:59 GMT", true, 253402300799},
        {"Mon, 29 Feb 2016 00:00:00 GMT", true, 1456704000},
        {"Sun, 06 Nov 1994 08:49:60 GMT", true, base + 23},
        // Fields that name no moment.
        {"Sun, 00 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 31 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 29 Feb 2015 08:49:37 GMT", false, 0},
        {"Sun, 29 Feb 1900 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 24:00:00 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:60:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49:61 GMT", false, 0},
        {"Sun, 06 Nov -94 08:49:37 GMT", false, 0},
        {"", false, 0},
        {"garbage", false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes the 1970 row meaningful: its answer is 0, which a zeroed variable
        // would match even if nothing were written.
        time_t t = -1;
        EXPECT_EQ(ParseHttpDate(c.text, &t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(t, c.expected) << c.text;
        }
    }
}

TEST(HttpCommonTest, UnsignedNumbers) {
    // The rows sit on both sides of the 32-bit limit. 18446744073709551616 is 2 to the power 64,
    // which would wrap to 0 in a 64-bit sum and pass as a small number. A leading space is
    // accepted, a trailing one is not.
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},          {"1234", true, 1234},   {"4294967295", true, 4294967295u},
        {"4294967296", false, 0}, {"18446744073709551616", false, 0}, {"-1", false, 0},
        {"12a", false, 0},       {"", false, 0},         {" 7", true, 7},
        {"7 ", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t v = 99;
        EXPECT_EQ(ParseHttpUnsigned(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(HttpCommonTest, BoundedText) {
    // Four bytes leave room for three characters and the terminator, so "abcdef" is cut to "abc".
    char buf[4];
    EXPECT_EQ(CopyTextBounded(buf, sizeof(buf), "abcdef"), 3u);
    EXPECT_STREQ(buf, "abc");
    // The last argument limits how much of the source is read, so here it cuts the text before the
    // buffer does.
    EXPECT_EQ(CopyTextBounded(buf, sizeof(buf), "abcdef", 2), 2u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(CopyTextBounded(buf, 0, "abc"), 0u);
    EXPECT_EQ(FormatTextBounded(buf, sizeof(buf), "%d", 12), 2u);
    // Returns the three characters stored, whereas snprintf would report the six it wanted to
    // write.
    EXPECT_EQ(FormatTextBounded(buf, sizeof(buf), "%d", 123456), 3u);
    EXPECT_STREQ(buf, "123");
}
