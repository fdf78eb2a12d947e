/*
 * Checks the HTTP caching rules on headers held in memory, and then their storage on disk. Rows of
 * a table go through SetHeaders into a request or response, and a policy function is asked about
 * each: may it be stored, is the copy still fresh, can it be revalidated. Time is passed in as an
 * argument built from kDate, so no verdict depends on the clock. The last test writes headers and
 * body under one id between BeginWrite and EndWrite, then reads both back.
 */
#include "base/http_cache_policy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

using namespace netbase;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr time_t kDate = 784111777;

// The result has the form HTTP headers use: kDate gives "Sun, 06 Nov 1994 08:49:37 GMT". It must
// be gmtime_r and not local time, because the text ends in a literal GMT.
std::string HttpDate(time_t when) {
    char text[64];
    struct tm parts;
    gmtime_r(&when, &parts);
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Adds and does not replace: a name listed twice, such as Set-Cookie below, becomes two headers.
void SetHeaders(HttpData* data, const Headers& headers) {
    for (const auto& [name, value] : headers) data->AddHeader(name, value, false);
}

// The verb is part of the id, so a GET and a HEAD of one URL get separate entries. A path that
// starts with a slash is completed from the Host header; an absolute one is taken as it stands,
// capitals in the scheme included. The first check relies on GET being the default verb.
TEST(HttpCachePolicy, IdentifierIsVerbAndAbsoluteUrl) {
    HttpRequestData request;
    request.SetHeader(HH_HOST, "host:8080");
    request.path = "/a/b?c=1";
    EXPECT_EQ(HttpCacheId(request), "GET_http://host:8080/a/b?c=1");
    request.verb = HV_HEAD;
    request.path = "http://other/x";
    EXPECT_EQ(HttpCacheId(request), "HEAD_http://other/x");
    request.path = "HTTPS://secure/y";
    EXPECT_EQ(HttpCacheId(request), "HEAD_HTTPS://secure/y");
}

TEST(HttpCachePolicy, WhichAnswersMayBeStored) {
    struct Case {
        const char* what;
        HttpVerb verb;
        std::string path;
        uint32_t status;
        Headers headers;
        bool stored;
    };
    // A query or a status such as 404 keeps an answer out unless Expires or public lets it in.
    // Expires counts merely by being there: kDate lies in 1994, and the function is given no
    // current time. Public does not lift the refusal of a Content-Range.
    const std::vector<Case> cases = {
        {"plain GET 200", HV_GET, "/a", 200, {}, true},
        {"HEAD", HV_HEAD, "/a", 200, {}, true},
        {"POST", HV_POST, "/a", 200, {}, false},
        {"partial content", HV_GET, "/a", 206, {{"Content-Range", "bytes 0-1/10"}}, false},
        {"query without Expires", HV_GET, "/a?b=1", 200, {}, false},
        {"query with Expires", HV_GET, "/a?b=1", 200, {{"Expires", HttpDate(kDate)}}, true},
        {"status not cacheable", HV_GET, "/a", 404, {}, false},
        {"status not cacheable with Expires", HV_GET, "/a", 404, {{"Expires", HttpDate(kDate)}}, true},
        {"no-store", HV_GET, "/a", 200, {{"Cache-Control", "private, no-store"}}, false},
        {"no-store before another directive", HV_GET, "/a", 200, {{"Cache-Control", "no-store, no-cache"}}, false},
        {"public overrides the query", HV_GET, "/a?b", 404, {{"Cache-Control", "public, max-age=10"}}, true},
        {"public is no Content-Range excuse", HV_GET, "/a", 206,
         {{"Cache-Control", "public"}, {"Content-Range", "bytes 0-1/10"}}, false},
    };
    for (const auto& c : cases) {
        HttpRequestData request;
        request.verb = c.verb;
        request.path = c.path;
        HttpResponseData response;
        response.scode = c.status;
        SetHeaders(&response, c.headers);
        EXPECT_EQ(HttpResponseMayBeCached(request, response), c.stored) << c.what;
    }
}

TEST(HttpCachePolicy, FreshnessTable) {
    struct Case {
        const char* what;
        Headers headers;
        time_t now;
        HttpCopyState state;
    };
    // A copy is fresh while its age is below its lifetime: 99 of 100 seconds is fresh, 100 is
    // stale. Age adds to the time since Date, so 60 + 50 = 110 exceeds 100. The lifetime is
    // max-age, else Expires minus Date, else a tenth of Date minus Last-Modified: 10000 / 10 =
    // 1000 covers 900, but 1000 / 10 = 100 does not cover 200. Without a readable Date the copy is
    // unusable, not just stale.
    const std::vector<Case> cases = {
        {"no Date", {{"Cache-Control", "max-age=100"}}, kDate, HCS_UNUSABLE},
        {"Date that does not parse", {{"Date", "yesterday"}, {"Cache-Control", "max-age=100"}}, kDate, HCS_UNUSABLE},
        {"no lifetime at all", {{"Date", HttpDate(kDate)}}, kDate, HCS_STALE},
        {"within max-age", {{"Date", HttpDate(kDate)}, {"Cache-Control", "max-age=100"}}, kDate + 99, HCS_FRESH},
        {"max-age reached", {{"Date", HttpDate(kDate)}, {"Cache-Control", "max-age=100"}}, kDate + 100, HCS_STALE},
        {"Age counts", {{"Date", HttpDate(kDate)}, {"Age", "60"}, {"Cache-Control", "max-age=100"}}, kDate + 50,
         HCS_STALE},
        {"max-age before Expires",
         {{"Date", HttpDate(kDate)}, {"Cache-Control", "max-age=10"}, {"Expires", HttpDate(kDate + 1000)}},
         kDate + 20, HCS_STALE},
        {"Expires", {{"Date", HttpDate(kDate)}, {"Expires", HttpDate(kDate + 1000)}}, kDate + 999, HCS_FRESH},
        {"Expires passed", {{"Date", HttpDate(kDate)}, {"Expires", HttpDate(kDate + 1000)}}, kDate + 1000, HCS_STALE},
        {"a tenth since Last-Modified",
         {{"Date", HttpDate(kDate)}, {"Last-Modified", HttpDate(kDate - 10000)}}, kDate + 900, HCS_FRESH},
        {"past a tenth since Last-Modified",
         {{"Date", HttpDate(kDate)}, {"Last-Modified", HttpDate(kDate - 1000)}}, kDate + 200, HCS_STALE},
    };
    for (const auto& c : cases) {
        HttpResponseData stored;
        SetHeaders(&stored, c.headers);
        EXPECT_EQ(HttpCopyFreshness(stored, c.now), c.state) << c.what;
    }
}

// The stored ETag and Last-Modified become If-None-Match and If-Modified-Since on the request. A
// plain GET accepts weak validators, while the HEAD and range rows show weak ones being left out.
TEST(HttpCachePolicy, ValidatorsTable) {
    struct Case {
        const char* what;
        HttpVerb verb;
        bool range;
        Headers stored;
        bool validated;
        std::string if_none_match, if_modified_since;
    };
    const std::string date = HttpDate(kDate);
    // A Last-Modified 60 seconds before Date counts as strong and one 59 seconds before it as
    // weak, so these two values sit on either side of the limit.
    const std::string old = HttpDate(kDate - 60), recent = HttpDate(kDate - 59);
    const std::vector<Case> cases = {
        {"no validator", HV_GET, false, {{"Date", date}}, false, "", ""},
        {"weak ETag for GET", HV_GET, false, {{"ETag", "W/\"v1\""}}, true, "W/\"v1\"", ""},
        {"weak ETag for a range", HV_GET, true, {{"ETag", "W/\"v1\""}}, false, "", ""},
        {"strong ETag for HEAD", HV_HEAD, false, {{"ETag", "\"v1\""}}, true, "\"v1\"", ""},
        {"old Last-Modified is strong", HV_HEAD, false, {{"Date", date}, {"Last-Modified", old}}, true, "", old},
        {"recent Last-Modified is weak", HV_HEAD, false, {{"Date", date}, {"Last-Modified", recent}}, false, "", ""},
        {"recent Last-Modified for GET", HV_GET, false, {{"Date", date}, {"Last-Modified", recent}}, true, "",
         recent},
        {"both", HV_GET, false, {{"Date", date}, {"ETag", "\"v2\""}, {"Last-Modified", old}}, true, "\"v2\"", old},
    };
    for (const auto& c : cases) {
        HttpResponseData stored;
        SetHeaders(&stored, c.stored);
        HttpRequestData request;
        request.verb = c.verb;
        if (c.range) request.SetHeader(HH_RANGE, "bytes=0-");
        EXPECT_EQ(HttpAddValidators(stored, &request), c.validated) << c.what;
        std::string value;
        // The value is read only when the header was found, so text left by an earlier lookup
        // cannot enter the comparison.
        EXPECT_EQ(request.HasHeader(HH_IF_NONE_MATCH, &value) ? value : "", c.if_none_match) << c.what;
        EXPECT_EQ(request.HasHeader(HH_IF_MODIFIED_SINCE, &value) ? value : "", c.if_modified_since) << c.what;
    }
}

TEST(HttpCachePolicy, StoredHeadersAndBodyReadBack) {
    FolderDiskCache cache;
    ASSERT_TRUE(cache.SetUp(orvo_test::TempDir("http_cache"), 1 << 24));
    HttpResponseData response;
    SetHeaders(&response, {{"Date", HttpDate(kDate)},
                           {"Connection", "close"},
                           {"Set-Cookie", "a=1"},
                           {"Set-Cookie", "b=2"},
                           {"X-Empty", ""},
                           {"Transfer-Encoding", "chunked"}});
    const std::string id = "GET_http://host/a";
    const std::string body(200000, 'b');
    ASSERT_TRUE(cache.BeginWrite(id));
    ASSERT_TRUE(HttpWriteCachedHeaders(&cache, id, response));
    {
        // The inner scope destroys the stream before EndWrite ends the entry. The body belongs in
        // stream 1, where HttpCopyCachedBody looks for it.
        std::unique_ptr<StreamInterface> stream(cache.OpenForWrite(id, 1));
        ASSERT_EQ(stream->WriteFully(body.data(), body.size(), nullptr, nullptr), SR_SUCCESS);
    }
    ASSERT_TRUE(cache.EndWrite(id));

    HttpResponseData back;
    ASSERT_TRUE(HttpReadCachedHeaders(&cache, id, &back));
    Headers read(back.begin(), back.end());
    // Connection and Transfer-Encoding concern one connection, not the document, and are not kept.
    // Both cookies and the header with an empty value must survive.
    EXPECT_EQ(read, (Headers{{"Date", HttpDate(kDate)}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Empty", ""}}));
    MemoryStream document;
    EXPECT_EQ(HttpCopyCachedBody(&cache, id, &document), HE_NONE);
    EXPECT_EQ(std::string(document.GetBuffer(), document.GetLength()), body);
    EXPECT_EQ(HttpCopyCachedBody(&cache, "GET_http://host/missing", &document), HE_STREAM);
    EXPECT_FALSE(HttpReadCachedHeaders(&cache, "GET_http://host/missing", &back));
}

}  // namespace
