// The HTTP client's proxy authentication and response cache: a fake proxy
// that answers 407 until the request carries the right Proxy-Authorization,
// and scripted servers whose answers a FolderDiskCache stores, serves and
// revalidates.
#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/disk_cache.h"
#include "base/http_cache_policy.h"
#include "base/http_client.h"
#include "base/physical_socket_server.h"
#include "base/socket_pool.h"
#include "tests/support/fake_server_process.h"
#include "tests/base/loopback.h"
#include "tests/base/script_server.h"

using namespace netbase;
using namespace orvo_test;

namespace {

// Connects every request to the proxy, whatever its server, as a proxying
// socket layer would.
class ProxyPool : public StreamPool {
public:
    ProxyPool(SocketServer* ss, const NetAddress& proxy) : pool_(ss), proxy_(proxy) {}
    StreamInterface* AcquireStream(const NetAddress&, int* error) override {
        return pool_.AcquireStream(proxy_, error);
    }
    // A stream has to go back to the pool it came from, which is the inner one.
    void ReleaseStream(StreamInterface* stream) override { pool_.ReleaseStream(stream); }

private:
    NewSocketPool pool_;
    NetAddress proxy_;
};

// A request body that can be sent once only. The client has to rewind the document before it can
// repeat a POST, and here that fails.
class OneShotDocument : public MemoryStream {
public:
    explicit OneShotDocument(const char* text) : MemoryStream(text) {}
    bool Rewind() override { return false; }
};

// One client with its signals recorded. The errors are kept as a list rather than as the last
// value, so that a test can tell one Complete from two.
struct Exchange : sigslot::has_slots {
    explicit Exchange(StreamPool* pool) : client("orvo-test/1.0", pool) {
        client.HeaderAvailable.connect(this, &Exchange::OnHeader);
        client.Complete.connect(this, &Exchange::OnComplete);
    }
    void OnHeader(const HttpClient*, bool, uint32_t) { ++headers; }
    void OnComplete(HttpClient*, int error) { errors.push_back(error); }

    bool Run(PhysicalSocketServer& ss) {
        // The count is taken before Start, so that a Complete sent from within Start itself still
        // ends the wait.
        const size_t before = errors.size();
        client.Start();
        return RunUntil(ss, [&] { return errors.size() > before; }, 10000);
    }
    bool Get(PhysicalSocketServer& ss, const std::string& url) {
        client.PrepareGet(url);
        // The stream set below writes into this string, so text from the previous GET has to go
        // first.
        body.clear();
        client.response().document.reset(new StringStream(&body));
        return Run(ss);
    }

    HttpClient client;
    std::string body;
    int headers = 0;
    std::vector<int> errors;
};

// Splits a log into lines, one for each request. For "a\nb" it gives "a" and "b": the second
// search finds no newline, substr stops at the end of the text, and pos becomes its size. A
// newline at the very end adds no empty line, so the number of lines can be compared with the
// number of requests.
std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadFileBytes(path);
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// An HTTPS proxy on 127.0.0.1 with Mufasa's credentials.
ProxySettings HttpsProxy(uint16_t port, const std::string& password) {
    ProxySettings settings;
    settings.type = PROXY_HTTPS;
    settings.address = NetAddress(kLoopback, port);
    settings.username = "Mufasa";
    settings.password = CryptStringHolder(new PlainCryptStringImpl(password));
    return settings;
}

// The first request goes out without credentials, and a 407 is answered by one more request at
// most. The first challenge of a known scheme is taken in the order offered, so "basic,digest"
// gives Basic although Digest is there too. If the second answer is again a 407, or no scheme is
// known, the 407 is handed over as an ordinary answer with error 0. A body that cannot be rewound
// ends the exchange with error 9 before anything is sent twice.
TEST(HttpClientProxy, A407IsAnsweredFromTheProxyCredentials) {
    struct Case {
        const char* what;
        std::string schemes;
        std::string password;
        bool rewindable;
        int error;
        uint32_t status;
        size_t requests;
        const char* scheme_sent;  // of the second request's Proxy-Authorization
    };
    const std::vector<Case> cases = {
        {"digest after an unsupported challenge", "unsupported,digest,basic", "Circle Of Life", true, 0, 200, 2,
         "Digest "},
        {"basic first", "basic,digest,unsupported", "Circle Of Life", true, 0, 200, 2, "Basic "},
        {"wrong password: asked again, given up", "basic", "wrong", true, 0, 407, 2, "Basic "},
        {"only unsupported challenges", "unsupported", "Circle Of Life", true, 0, 407, 1, ""},
        {"a document that cannot be sent again", "basic", "Circle Of Life", false, 9, 407, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of lines is compared exactly below, so each case needs a log that holds
        // nothing from the case before.
        const std::string log = TempDir("proxy") + "/log.jsonl";
        FakeServerProcess proxy("auth_server.py", {"--mode", "proxy", "--schemes", c.schemes, "--log", log});
        ASSERT_NE(proxy.port(), 0);
        PhysicalSocketServer ss;
        ProxyPool pool(&ss, NetAddress(kLoopback, static_cast<uint16_t>(proxy.port())));
        // Declared after the socket server and the pool, so it is destroyed before them; the
        // client works through a pointer to the pool.
        Exchange exchange(&pool);
        exchange.client.set_proxy(HttpsProxy(static_cast<uint16_t>(proxy.port()), c.password));
        exchange.client.PreparePost("http://www.orvo.test/dir/index.html", "text/plain",
                                    c.rewindable ? new MemoryStream("a=1") : new OneShotDocument("a=1"));
        exchange.client.response().document.reset(new StringStream(&exchange.body));
        ASSERT_TRUE(exchange.Run(ss));
        // Comparing the whole list also proves that the 407 in the middle did not send a Complete
        // of its own.
        EXPECT_EQ(exchange.errors, (std::vector<int>{c.error}));
        EXPECT_EQ(exchange.client.response().scode, c.status);
        if (c.status == 200) {
            EXPECT_EQ(exchange.body, "welcome");
        }
        const auto lines = LogLines(log);
        ASSERT_EQ(lines.size(), c.requests);
        // The proxy sees the whole URL in an HTTP/1.0 request.
        EXPECT_NE(lines[0].find("\"request\": \"POST http://www.orvo.test/dir/index.html HTTP/1.0\""),
                  std::string::npos)
            << lines[0];
        // Credentials are not volunteered: they appear only after the proxy has asked.
        EXPECT_NE(lines[0].find("\"credentials\": null"), std::string::npos) << lines[0];
        if (c.requests > 1) {
            // The opening quote ties the scheme to the start of the value. What follows the scheme
            // is not compared, so one check serves both Basic and Digest.
            EXPECT_NE(lines[1].find(std::string("\"credentials\": \"") + c.scheme_sent), std::string::npos)
                << lines[1];
        }
    }
}

// A challenge's body is read only when short: one that never ends, or is
// announced as huge, is left unread and the answer goes out at once.
TEST(HttpClientProxy, AChallengesBodyIsReadOnlyWhenShort) {
    struct Case {
        const char* body;
        int error;
        size_t requests;
    };
    // 65536 and 65537 differ by one byte around a size limit, yet both must lead to the same two
    // requests: whether the body is read or left alone may not change the outcome.
    const Case cases[] = {
        {"chunked", 0, 2}, {"close", 0, 2}, {"long", 0, 2}, {"short&size=20", 0, 2}, {"short&size=65536", 0, 2},
        {"short&size=65537", 0, 2},
        // A length beyond any body this client reads is a protocol error.
        {"huge", HE_PROTOCOL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptServer proxy("{}", "faults.py");
        ASSERT_NE(proxy.port(), 0);
        PhysicalSocketServer ss;
        ProxyPool pool(&ss, NetAddress(kLoopback, proxy.port()));
        Exchange exchange(&pool);
        exchange.client.set_proxy(HttpsProxy(proxy.port(), "Circle Of Life"));
        // The body text is pasted into the query, so "short&size=20" passes a second parameter,
        // size, to the server.
        ASSERT_TRUE(exchange.Get(ss, std::string("http://www.orvo.test/challenge?body=") + c.body));
        EXPECT_EQ(exchange.errors, (std::vector<int>{c.error}));
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The case that fails stops at the challenge itself, so it has neither a second request
        // nor a 200 to look at.
        if (c.error == 0) {
            EXPECT_EQ(exchange.client.response().scode, 200u);
            EXPECT_NE(requests[1].find("Proxy-Authorization"), std::string::npos);
        }
    }
}

// The same server is addressed directly and no proxy is set on the client, so its 407 is passed on
// with error 0 and nothing is repeated. The request line carries just the path and HTTP/1.1, where
// a proxied request has the whole URL and HTTP/1.0.
TEST(HttpClientProxy, WithoutAProxyA407IsTheAnswer) {
    const std::string log = TempDir("no_proxy") + "/log.jsonl";
    FakeServerProcess proxy("auth_server.py", {"--mode", "proxy", "--schemes", "basic", "--log", log});
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Exchange exchange(&pool);
    ASSERT_TRUE(exchange.Get(ss, "http://127.0.0.1:" + std::to_string(proxy.port()) + "/x"));
    EXPECT_EQ(exchange.errors, (std::vector<int>{0}));
    EXPECT_EQ(exchange.client.response().scode, 407u);
    EXPECT_EQ(LogLines(log).size(), 1u);
    EXPECT_NE(LogLines(log)[0].find("GET /x HTTP/1.1"), std::string::npos);
}

// The offset is in seconds and may be negative: -1000 gives a time about 17 minutes ago.
std::string HttpDateNow(time_t offset = 0) {
    const time_t when = time(nullptr) + offset;
    struct tm parts;
    gmtime_r(&when, &parts);
    char text[64];
    strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// The test framework builds a new fixture for each test, so every test starts with its own cache
// object, set up before its body runs.
class HttpClientCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cache_.SetUp(TempDir("response_cache"), 1 << 24)); }

    // GETs the path twice through a cached client; the server's requests.
    std::vector<std::string> TwoGets(const std::vector<std::string>& answers, const std::string& path,
                                     std::vector<std::string>* bodies, std::vector<uint32_t>* statuses,
                                     std::vector<int>* errors = nullptr, int* headers = nullptr) {
        // The script is keyed by the path without its query, so "/q?x=1" is entered as "/q".
        // Without a question mark find returns npos, and substr then keeps the whole path. A list
        // with one answer serves both GETs, should the second reach the server.
        ScriptServer server(Script({{path.substr(0, path.find('?')), answers}}));
        // ASSERT_NE would return without a value, which a function with a result cannot do, so the
        // check here has to be an EXPECT.
        EXPECT_NE(server.port(), 0);
        PhysicalSocketServer ss;
        NewSocketPool pool(&ss);
        Exchange exchange(&pool);
        exchange.client.set_cache(&cache_);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(exchange.Get(ss, server.Url(path)));
            // Copied in each round, because the next Get clears the body.
            bodies->push_back(exchange.body);
            statuses->push_back(exchange.client.response().scode);
        }
        if (errors) *errors = exchange.errors;
        if (headers) *headers = exchange.headers;
        return server.Requests();
    }

    FolderDiskCache cache_;
};

// The Date is now and max-age is an hour, so the second GET falls well within the lifetime. It
// must give the same body and status, and its own Complete, while the server has seen one request.
TEST_F(HttpClientCache, AFreshCopyAnswersWithoutTheServer) {
    std::vector<std::string> bodies;
    std::vector<uint32_t> statuses;
    std::vector<int> errors;
    int headers = 0;
    const auto requests = TwoGets(
        {Answer("HTTP/1.1 200 OK\r\nDate: " + HttpDateNow() + "\r\nCache-Control: max-age=3600\r\n"
                "Content-Length: 5\r\n\r\nhello")},
        "/fresh", &bodies, &statuses, &errors, &headers);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(bodies, (std::vector<std::string>{"hello", "hello"}));
    EXPECT_EQ(statuses, (std::vector<uint32_t>{200, 200}));
    EXPECT_EQ(errors, (std::vector<int>{0, 0}));
    EXPECT_EQ(headers, 1);  // the cached answer shows no headers event
}

TEST_F(HttpClientCache, AStaleCopyIsRevalidated) {
    // With max-age=0 the copy is stale as soon as it is stored, since an age of 0 is not below a
    // lifetime of 0. It has both validators, so the second GET has to send both.
    const std::string stored = "HTTP/1.1 200 OK\r\nDate: " + HttpDateNow() +
                               "\r\nCache-Control: max-age=0\r\nETag: \"v1\"\r\nLast-Modified: " +
                               HttpDateNow(-1000) + "\r\nContent-Length: 5\r\n\r\nhello";
    struct Case {
        const char* what;
        std::string second_answer;
        std::string second_body;
        uint32_t second_status;
    };
    const std::vector<Case> cases = {
        {"not modified: the stored body",
         "HTTP/1.1 304 Not Modified\r\nDate: " + HttpDateNow() + "\r\nETag: \"v2\"\r\nContent-Length: 5\r\n\r\n",
         "hello", 200},
        {"modified: the new body", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nnew", "new", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by the previous case would put validators on the first GET, which is
        // expected to have none.
        ASSERT_TRUE(cache_.EmptyAll());
        std::vector<std::string> bodies;
        std::vector<uint32_t> statuses;
        std::vector<int> errors;
        const auto requests =
            TwoGets({Answer(stored), Answer(c.second_answer)}, "/stale", &bodies, &statuses, &errors);
        EXPECT_EQ(errors, (std::vector<int>{0, 0}));
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].find("If-None-Match"), std::string::npos);
        // The recorded request is JSON, so the quotes that belong to the ETag appear with
        // backslashes in it.
        EXPECT_NE(requests[1].find("[\"If-None-Match\", \"\\\"v1\\\"\"]"), std::string::npos) << requests[1];
        // Just the first 16 characters, such as "Sun, 06 Nov 1994", are compared, because the
        // clock has moved on since the stored header was made.
        EXPECT_NE(requests[1].find("[\"If-Modified-Since\", \"" + HttpDateNow(-1000).substr(0, 16)),
                  std::string::npos)
            << requests[1];
        EXPECT_EQ(bodies[1], c.second_body);
        // A 304 is not shown to the caller: the status is the stored 200, along with the stored
        // body.
        EXPECT_EQ(statuses[1], c.second_status);
    }
    // The 304's headers replaced the stored ones of the same name, each once.
    HttpResponseData kept;
    // The changed answer of the last case must not have left a second entry beside the first.
    ASSERT_EQ(cache_.entries().size(), 1u);
    ASSERT_TRUE(cache_.EmptyAll());
    std::vector<std::string> bodies;
    std::vector<uint32_t> statuses;
    // The 304 case is run again from an empty cache, because the loop ended with the other case
    // and its headers.
    TwoGets({Answer(stored), Answer(cases[0].second_answer)}, "/stale", &bodies, &statuses);
    ASSERT_EQ(cache_.entries().size(), 1u);
    // The id contains the port of a server that went away with TwoGets, so it is taken from the
    // cache instead of being put together here.
    ASSERT_TRUE(HttpReadCachedHeaders(&cache_, cache_.entries().begin()->first, &kept));
    std::string value;
    EXPECT_TRUE(kept.HasHeader(HH_ETAG, &value));
    EXPECT_EQ(value, "\"v2\"");
    EXPECT_TRUE(kept.HasHeader(HH_CONTENT_LENGTH, &value));
    EXPECT_EQ(value, "5");
    // Both answers had a Date. A count of 1 shows that the new one took the place of the old and
    // was not added next to it.
    EXPECT_EQ(std::distance(kept.HeaderRange(HH_DATE).first, kept.HeaderRange(HH_DATE).second), 1);
}

// Each answer offers an hour of max-age, which would be enough were it not for its one obstacle:
// no-store, a query without Expires, or no Date to count the age from.
TEST_F(HttpClientCache, WhatMayNotBeStoredGoesToTheServerEachTime) {
    struct Case {
        const char* what;
        std::string path;
        std::string answer;
    };
    const std::string date = "Date: " + HttpDateNow() + "\r\n";
    const std::vector<Case> cases = {
        {"no-store", "/private", "HTTP/1.1 200 OK\r\n" + date + "Cache-Control: no-store, max-age=3600\r\n"
                                 "Content-Length: 2\r\n\r\nno"},
        {"a query without Expires", "/q?x=1", "HTTP/1.1 200 OK\r\n" + date + "Cache-Control: max-age=3600\r\n"
                                              "Content-Length: 2\r\n\r\nno"},
        {"without a Date", "/undated", "HTTP/1.1 200 OK\r\nCache-Control: max-age=3600\r\nContent-Length: 2\r\n\r\nno"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> bodies;
        std::vector<uint32_t> statuses;
        const auto requests = TwoGets({Answer(c.answer)}, c.path, &bodies, &statuses);
        EXPECT_EQ(requests.size(), 2u);
        EXPECT_EQ(bodies, (std::vector<std::string>{"no", "no"}));
    }
}

// Ten bytes are announced and five arrive before the connection closes. If the entry stayed, its
// max-age would let the half document answer later GETs for an hour.
TEST_F(HttpClientCache, ABodyCutShortIsNotKept) {
    ScriptServer server(Script({{"/cut", {Answer("HTTP/1.1 200 OK\r\nDate: " + HttpDateNow() +
                                                 "\r\nCache-Control: max-age=3600\r\nContent-Length: 10\r\n\r\nhello",
                                                 true)}}}));
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Exchange exchange(&pool);
    exchange.client.set_cache(&cache_);
    ASSERT_TRUE(exchange.Get(ss, server.Url("/cut")));
    EXPECT_EQ(exchange.errors, (std::vector<int>{HE_DISCONNECTED}));
    EXPECT_TRUE(cache_.entries().empty());
}

}  // namespace
