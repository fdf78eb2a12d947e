// The HTTP client against scripted servers on 127.0.0.1: keep-alive on both
// pools, redirects after a POST, bodies that end early or never start, and
// the answers that must end every exchange with exactly one Complete.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/physical_socket_server.h"
#include "tests/base/loopback.h"
#include "tests/base/request_target_cases.h"
#include "tests/base/script_server.h"

using namespace netbase;
using namespace orvo_test;

namespace {

// Its length is given, so the client can tell where the answer ends while the connection stays
// open.
const std::string kOk5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// A pool that records how the streams it takes back look at that moment.
class WatchedPool : public StreamPool {
public:
    explicit WatchedPool(StreamPool* pool) : pool_(pool) {}
    StreamInterface* AcquireStream(const NetAddress& address, int* error) override {
        return pool_->AcquireStream(address, error);
    }
    void ReleaseStream(StreamInterface* stream) override {
        // The state is read before the stream is passed on, because the inner pool may close it.
        released_states.push_back(stream->GetState());
        pool_->ReleaseStream(stream);
    }
    std::vector<StreamState> released_states;

private:
    // Not owned: the wrapped pool has to outlive this one.
    StreamPool* pool_;
};

// A pool that has no stream to give and reports no error.
class EmptyPool : public StreamPool {
public:
    StreamInterface* AcquireStream(const NetAddress&, int* error) override {
        *error = 0;
        return nullptr;
    }
    void ReleaseStream(StreamInterface*) override {}
};

// A document that can be read once only.
class OneShotDocument : public MemoryStream {
public:
    explicit OneShotDocument(const char* text) : MemoryStream(text) {}
    // Makes any attempt to send the body a second time fail, which the 307 case below needs.
    bool Rewind() override { return false; }
};

// One client with its recorded signals.
struct Fetch : sigslot::has_slots {
    explicit Fetch(StreamPool* pool) : client("orvo-test/1.0", pool) {
        client.HeaderAvailable.connect(this, &Fetch::OnHeader);
        client.Complete.connect(this, &Fetch::OnComplete);
        client.Closed.connect(this, &Fetch::OnClosed);
    }
    void OnHeader(const HttpClient* c, bool chunked, uint32_t size) {
        // The values are copied at the moment of the signal, because a redirect replaces the
        // response and its status before the exchange is over.
        headers.push_back({c->response().scode, chunked, size});
    }
    void OnComplete(HttpClient*, int error) {
        // Recorded before the callback runs, so on_complete already finds the error in the list.
        errors.push_back(error);
        if (on_complete) on_complete();
    }
    // Kept apart from Complete, so that a test can show that a failed start sends one signal and
    // not both.
    void OnClosed(HttpClient*, int error) { closed.push_back(error); }

    // GET into a string document; waits for the Complete.
    bool Get(PhysicalSocketServer& ss, const std::string& url, int ms = 5000) {
        client.PrepareGet(url);
        body.clear();
        client.response().document.reset(new StringStream(&body));
        return StartAndWait(ss, ms);
    }
    bool StartAndWait(PhysicalSocketServer& ss, int ms = 5000) {
        // Taken before Start, since a request that fails at once may complete inside that call.
        // Comparing with the old count also lets one Fetch be used for several requests.
        const size_t before = errors.size();
        client.Start();
        return RunUntil(ss, [&] { return errors.size() > before; }, ms);
    }

    struct Header {
        uint32_t status;
        bool chunked;
        uint32_t size;
    };
    HttpClient client;
    std::string body;
    std::vector<Header> headers;
    std::vector<int> errors;
    std::vector<int> closed;
    std::function<void()> on_complete;
};

TEST(Url, TakesUrlsApart) {
    // An unusable URL comes out the same way whatever is wrong with it: empty host, port 80, empty
    // path, not secure. Ports run from 1 to 65535, so 0, 65536 and a number too long to hold are
    // refused. The fragment is cut off before the query is looked for, so the question mark in
    // "#c?d" starts nothing.
    struct {
        const char* text;
        const char* host;
        uint16_t port;
        const char* full_path;
        bool secure;
    } cases[] = {
        {"http://example.org/a/b?c=1", "example.org", 80, "/a/b?c=1", false},
        {"HTTPS://example.org:8443/x", "example.org", 8443, "/x", true},
        {"http://example.org:8080", "example.org", 8080, "", false},
        {"http://example.org", "example.org", 80, "/", false},
        {"http://example.org#top", "example.org", 80, "/", false},
        {"http://example.org:81/a?b=1#c?d", "example.org", 81, "/a?b=1", false},
        {"https://h/p?q", "h", 443, "/p?q", true},
        {"http://h:65535/", "h", 65535, "/", false},
        {"http://h:65536/", "", 80, "", false},
        {"http://h:0/", "", 80, "", false},
        {"http://h:99999999999999999999/", "", 80, "", false},
        {"http://h:/", "", 80, "", false},
        {"ftp://h/x", "", 80, "", false},
        {"/relative", "", 80, "", false},
        {"http:///nohost", "", 80, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Url url(c.text);
        EXPECT_EQ(url.host(), c.host);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(url.FullPath(), c.full_path);
        EXPECT_EQ(url.secure(), c.secure);
        EXPECT_EQ(url.valid(), *c.host != 0);
    }
    // The query begins at the first question mark and includes it; a second one is ordinary text.
    EXPECT_EQ(Url("http://h/p?a?b").query(), "?a?b");
    EXPECT_EQ(DefaultPortForScheme(true), 443);
    EXPECT_TRUE(HttpStatusIsRedirect(307));
    EXPECT_FALSE(HttpStatusIsRedirect(200));
}

// Preparing a request sends nothing, so no server is needed here. The port appears in Host only
// when it is not the scheme's default: 80 is left out for http, 8443 is written for https.
TEST(HttpClient, PrepareSetsServerHostAndPath) {
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    HttpClient client("agent", &pool);
    std::string host;
    client.PrepareGet("http://example.org/a/b?c=1");
    EXPECT_TRUE(client.request().HasHeader(HH_HOST, &host));
    EXPECT_EQ(host, "example.org");
    EXPECT_EQ(client.server().port(), 80);
    EXPECT_EQ(client.request().path, "/a/b?c=1");
    client.PrepareGet("https://example.org:8443/x");
    client.request().HasHeader(HH_HOST, &host);
    EXPECT_EQ(host, "example.org:8443");
    client.PreparePost("http://example.org/p", "text/plain", new MemoryStream("abc"));
    EXPECT_EQ(client.request().verb, HV_POST);
    std::string length;
    EXPECT_TRUE(client.request().HasHeader(HH_CONTENT_LENGTH, &length));
    // The length is taken from the document, "abc", and not passed by the caller.
    EXPECT_EQ(length, "3");
}

TEST(HttpClient, KeepAliveReusesOneConnectionOrClosesEach) {
    ScriptServer server(Script({{"/k", {Answer(kOk5)}}}));
    ASSERT_NE(server.port(), 0);
    PhysicalSocketServer ss;
    {
        ReuseSocketPool pool(&ss);
        Fetch fetch(&pool);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(fetch.Get(ss, server.Url("/k")));
            EXPECT_EQ(fetch.errors.back(), 0);
            EXPECT_EQ(fetch.body, "hello");
        }
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        // The server numbers its connections as they arrive, so the same number three times means
        // that one connection carried all three requests.
        for (const auto& r : requests) EXPECT_EQ(ScriptServer::Field(r, "connection"), "1");
    }
    // Counted after the reusing pool is gone, so that its idle connection is not part of the
    // baseline.
    const int fds = CountOpenFds();
    {
        NewSocketPool pool(&ss);
        Fetch fetch(&pool);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(fetch.Get(ss, server.Url("/k")));
            EXPECT_EQ(fetch.errors.back(), 0);
        }
        // Every keep-alive connection was closed when it came back.
        EXPECT_EQ(CountOpenFds(), fds);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 6u);
        // The server's list goes on from the first block: requests 4 to 6 use connections 2 to 4,
        // and index 5 is the last of them.
        EXPECT_EQ(ScriptServer::Field(requests[5], "connection"), "4");
    }
}

TEST(HttpClient, ConnectionCloseClosesTheStreamBeforeComplete) {
    ScriptServer server(Script({{"/close", {Answer("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok")}},
                                {"/keep", {Answer("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok")}}}));
    PhysicalSocketServer ss;
    ReuseSocketPool reuse(&ss);
    WatchedPool pool(&reuse);
    Fetch fetch(&pool);
    ASSERT_TRUE(fetch.Get(ss, server.Url("/close")));
    ASSERT_TRUE(fetch.Get(ss, server.Url("/keep")));
    EXPECT_EQ(fetch.errors, (std::vector<int>{0, 0}));
    // The order is that of the two GETs. An answer with Connection: close comes back as a closed
    // stream, so no pool can hand it out again; the HTTP/1.0 answer that asks for keep-alive comes
    // back open.
    EXPECT_EQ(pool.released_states, (std::vector<StreamState>{SS_CLOSED, SS_OPEN}));
}

TEST(HttpClient, RedirectsAfterAPost) {
    const std::string back = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
    // An empty location leaves the header out altogether. The ten digits are there to be noticed:
    // they may reach the caller's document only when the redirect is not followed.
    auto redirect = [](int code, const std::string& location) {
        return Answer("HTTP/1.1 " + std::to_string(code) + " Moved\r\n" +
                      (location.empty() ? "" : "Location: " + location + "\r\n") +
                      "Content-Length: 10\r\n\r\n0123456789");
    };
    struct {
        const char* name;
        int code;
        std::string location;
        bool rewindable;
        bool fail_redirect;
        int error;
        uint32_t status;
        const char* method_after;  // of the second request, "" when none is made
        const char* body_after;
    } cases[] = {
        {"301 repeats the post", 301, "http://127.0.0.1:{port}/done", true, false, 0, 200, "POST", "a=1"},
        {"302 repeats the post", 302, "http://127.0.0.1:{port}/done", true, false, 0, 200, "POST", "a=1"},
        {"303 turns into a get", 303, "http://127.0.0.1:{port}/done", false, false, 0, 200, "GET", ""},
        {"307 with a rewindable body", 307, "/done", true, false, 0, 200, "POST", "a=1"},
        {"307 whose body cannot rewind", 307, "/done", false, false, 9, 307, "", ""},
        {"missing location", 301, "", true, false, 1, 301, "", ""},
        {"unparsable location", 302, "ftp://127.0.0.1/done", true, false, 1, 302, "", ""},
        {"fail-redirect flag", 302, "/done", true, true, 0, 302, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server(Script({{"/post", {redirect(c.code, c.location)}}, {"/done", {Answer(back)}}}));
        PhysicalSocketServer ss;
        NewSocketPool pool(&ss);
        Fetch fetch(&pool);
        const std::string url = server.Url("/post");
        if (c.rewindable)
            fetch.client.PreparePost(url, "application/x-www-form-urlencoded", new MemoryStream("a=1"));
        else
            fetch.client.PreparePost(url, "application/x-www-form-urlencoded", new OneShotDocument("a=1"));
        // With this flag a redirect is an answer like any other: error 0, status 302 and its body
        // delivered.
        fetch.client.set_fail_redirect(c.fail_redirect);
        fetch.client.response().document.reset(new StringStream(&fetch.body));
        ASSERT_TRUE(fetch.StartAndWait(ss));
        ASSERT_EQ(fetch.errors.size(), 1u);
        EXPECT_EQ(fetch.errors[0], c.error);
        EXPECT_EQ(fetch.client.response().scode, c.status);
        // An empty body in the failing cases shows that the redirect's text was kept out of the
        // document.
        EXPECT_EQ(fetch.body, c.status == 200 ? "done" : (c.fail_redirect ? "0123456789" : ""));
        const auto requests = server.Requests();
        // An empty method_after stands for a redirect that is not followed, hence one request.
        ASSERT_EQ(requests.size(), *c.method_after ? 2u : 1u);
        EXPECT_EQ(ScriptServer::Field(requests[0], "body"), "a=1");
        if (*c.method_after) {
            EXPECT_EQ(ScriptServer::Field(requests[1], "path"), "/done");
            EXPECT_EQ(ScriptServer::Field(requests[1], "method"), c.method_after);
            EXPECT_EQ(ScriptServer::Field(requests[1], "body"), c.body_after);
            EXPECT_EQ(fetch.headers.size(), 2u);  // the redirect shows its headers too
        }
    }
}

// Each path points to the other, so only the client's own limit ends this. The first request plus
// ten followed redirects make 11, and the eleventh answer, still a 302, becomes the result with an
// error.
TEST(HttpClient, ACircleOfRedirectsEndsAfterTenFollowed) {
    ScriptServer server(Script({{"/a", {Answer("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n")}},
                                {"/b", {Answer("HTTP/1.1 302 Found\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n")}}}));
    PhysicalSocketServer ss;
    ReuseSocketPool pool(&ss);
    Fetch fetch(&pool);
    ASSERT_TRUE(fetch.Get(ss, server.Url("/a")));
    EXPECT_EQ(fetch.errors, std::vector<int>{HE_DEFAULT});
    EXPECT_EQ(fetch.client.response().scode, 302u);
    EXPECT_EQ(server.Requests().size(), 11u);
    // The count starts again with the next Start.
    ASSERT_TRUE(fetch.Get(ss, server.Url("/a")));
    // Another full 11 requests show that the limit belongs to one Start and is not used up by the
    // client over its life.
    EXPECT_EQ(server.Requests().size(), 22u);
}

TEST(HttpClient, AnswersOfEveryShape) {
    struct {
        const char* name;
        std::string answer;
        bool head;
        int error;
        uint32_t status;
        std::string body;
    } cases[] = {
        {"head with a length", Answer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"), true, 0, 200, ""},
        {"continue first", Answer("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + kOk5), false, 0, 200, "hello"},
        {"chunked", Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"), false,
         0, 200, "abcde"},
        {"trickling", Answer({{"HTTP/1.1 200 OK\r\nContent-", 1, 0}, {"Length: 5\r\n\r\nhe", 1, 40}, {"l", 1, 40},
                              {"lo", 1, 40}}),
         false, 0, 200, "hello"},
        {"to the close", Answer("HTTP/1.0 200 OK\r\n\r\nuntil close", true), false, 0, 200, "until close"},
        {"garbage status line", Answer("SSH-2.0-OpenSSH\r\n\r\n"), false, 1, 500, ""},
        {"close mid-body", Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", true), false, 2, 200, "half"},
        {"close before answering", Answer("", true), false, 2, 500, ""},
        {"no content", Answer("HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n"), false, 0, 204, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server(Script({{"/x", {c.answer}}}));
        PhysicalSocketServer ss;
        NewSocketPool pool(&ss);
        Fetch fetch(&pool);
        fetch.client.PrepareGet(server.Url("/x"));
        // PrepareGet has filled in the host and path; changing the verb afterwards turns the same
        // request into a HEAD.
        if (c.head) fetch.client.request().verb = HV_HEAD;
        fetch.client.response().document.reset(new StringStream(&fetch.body));
        ASSERT_TRUE(fetch.StartAndWait(ss));
        EXPECT_EQ(fetch.errors, std::vector<int>{c.error});
        EXPECT_EQ(fetch.client.response().scode, c.status);
        EXPECT_EQ(fetch.body, c.body);
        // A header of the interim 100 answer may not show up in the final response.
        EXPECT_FALSE(fetch.client.response().HasHeader("X-Interim"));
    }
}

TEST(HttpClient, EveryStartEndsWithOneComplete) {
    PhysicalSocketServer ss;
    uint16_t closed_port;
    {
        // The listener lives just long enough to obtain a port; once it is gone, nothing accepts a
        // connection there.
        PlainListener gone;
        closed_port = gone.port;
    }
    NewSocketPool pool(&ss);
    EmptyPool empty;
    struct {
        const char* name;
        StreamPool* pool;
        std::string url;
        bool chunked_request;
        int error;
    } cases[] = {
        {"refused port", &pool, "http://127.0.0.1:" + std::to_string(closed_port) + "/", false, HE_SOCKET_ERROR},
        {"pool without stream", &empty, "http://127.0.0.1:1/", false, HE_SOCKET_ERROR},
        {"unusable url", &pool, "gopher://127.0.0.1/", false, HE_SOCKET_ERROR},
        {"port out of range", &pool, "http://127.0.0.1:70000/", false, HE_SOCKET_ERROR},
        {"chunked request", &pool, "http://127.0.0.1:1/", true, HE_DEFAULT},
    };
    PlainListener wildcard_trap;  // would answer a connect to 0.0.0.0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fetch fetch(c.pool);
        fetch.client.PrepareGet(c.url);
        if (c.chunked_request) fetch.client.request().SetHeader(HH_TRANSFER_ENCODING, "chunked");
        ASSERT_TRUE(fetch.StartAndWait(ss));
        EXPECT_EQ(fetch.errors, std::vector<int>{c.error});
        // A start that fails reports through Complete alone.
        EXPECT_TRUE(fetch.closed.empty());
    }
    // A negative result means that nobody connected to this listener during any of the cases.
    EXPECT_LT(wildcard_trap.TryAccept(), 0);
}

TEST(HttpClient, StartWhileBusySendsOneRequestAndResetCancels) {
    // The headers come at once and the body only after a delay, which leaves time to act while the
    // client is in the middle of an answer.
    ScriptServer server(Script({{"/slow", {Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0},
                                                     {"hello", 1, 300}})}}}));
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Fetch fetch(&pool);
    fetch.client.PrepareGet(server.Url("/slow"));
    fetch.client.Start();
    // A second Start must do nothing while the first is under way; so must the one below, after
    // the headers have arrived.
    fetch.client.Start();
    ASSERT_TRUE(RunUntil(ss, [&] { return !fetch.headers.empty(); }));
    fetch.client.Start();
    EXPECT_EQ(server.Requests().size(), 1u);
    fetch.client.Reset();
    // No loop runs between Reset and this check, so the Complete has to come from within Reset.
    // The request is cleared by the same call.
    EXPECT_EQ(fetch.errors, std::vector<int>{HE_OPERATION_CANCELLED});
    EXPECT_EQ(fetch.client.request().path, "");
    // Nothing more arrives for the cancelled exchange.
    RunUntil(ss, [] { return false; }, 500);
    EXPECT_EQ(fetch.errors.size(), 1u);
}

TEST(HttpClient, AResetFromTheHeaderSignalStopsTheParse) {
    ScriptServer server(Script({{"/x", {Answer(kOk5)}}}));
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Fetch fetch(&pool);
    // Resets the client from inside its own signal, while it is still working through the answer
    // that caused it. The signal passes a const pointer, but the client itself is not const, so
    // the cast is allowed.
    struct Canceller : sigslot::has_slots {
        void OnHeader(const HttpClient* c, bool, uint32_t) { const_cast<HttpClient*>(c)->Reset(); }
    } canceller;
    fetch.client.HeaderAvailable.connect(&canceller, &Canceller::OnHeader);
    ASSERT_TRUE(fetch.Get(ss, server.Url("/x")));
    // The whole answer arrives in one piece, so a parser that carried on would add a second
    // Complete with error 0.
    EXPECT_EQ(fetch.errors, std::vector<int>{HE_OPERATION_CANCELLED});
}

// The length is 5 below the largest 32-bit value, so it passes as a number and reaches the header
// signal unchanged. Only four bytes follow, and the document may reserve no more than kMaxReserve
// on the strength of the announcement.
TEST(HttpClient, AnAnnouncedFourGigabytesAllocateNothingOfThatSize) {
    ScriptServer server(Script({{"/huge", {Answer("HTTP/1.1 200 OK\r\nContent-Length: 4294967290\r\n\r\nsome", true)}}}));
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Fetch fetch(&pool);
    fetch.client.PrepareGet(server.Url("/huge"));
    // The response owns the document; this pointer is kept so that its capacity can be looked at
    // after Complete.
    auto* document = new MemoryStream;
    fetch.client.response().document.reset(document);
    ASSERT_TRUE(fetch.StartAndWait(ss));
    EXPECT_EQ(fetch.errors, std::vector<int>{HE_DISCONNECTED});
    EXPECT_LE(document->GetCapacity(), MemoryStream::kMaxReserve);
    EXPECT_EQ(document->GetLength(), 4u);
    ASSERT_EQ(fetch.headers.size(), 1u);
    EXPECT_EQ(fetch.headers[0].size, 4294967290u);
}

// A client with much to read must give way to others on the same thread between reads. The big
// request is started first, yet the small one has to finish first.
TEST(HttpClient, ALargeAnswerLeavesRoomForAnotherClientOnTheThread) {
    constexpr int kBig = 5 * 1024 * 1024;
    // Both answers wait a moment on the server, so that both are in flight
    // when the thread starts reading them.
    ScriptServer server(Script({{"/big", {Answer({{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBig) +
                                                       "\r\n\r\n", 1, 200},
                                                   {"0123456789abcdef", kBig / 16, 0}})}},
                                {"/small", {Answer({{kOk5, 1, 200}})}}}));
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    Fetch big(&pool), small(&pool);
    std::vector<std::string> order;
    size_t big_when_small_done = 0;
    big.on_complete = [&] { order.push_back("big"); };
    // Runs inside the small client's Complete and notes how far the big one has come at that
    // moment.
    small.on_complete = [&] {
        order.push_back("small");
        big_when_small_done = big.body.size();
    };
    for (Fetch* f : {&big, &small}) {
        f->client.PrepareGet(server.Url(f == &big ? "/big" : "/small"));
        f->client.response().document.reset(new StringStream(&f->body));
        f->client.Start();
    }
    // Once the server has seen both requests, the thread stops running its loop and sleeps, so the
    // answers pile up in the sockets and compete on equal terms when reading starts.
    ASSERT_TRUE(RunUntil(ss, [&] { return server.Requests().size() == 2; }));
    usleep(600 * 1000);  // both answers are now on their way
    ASSERT_TRUE(RunUntil(ss, [&] { return order.size() == 2; }, 20000));
    EXPECT_EQ(order, (std::vector<std::string>{"small", "big"}));
    // The big answer was still incomplete when the small one ended, so the small one did not
    // simply wait for its turn.
    EXPECT_LT(big_when_small_done, static_cast<size_t>(kBig));
    EXPECT_EQ(big.errors, std::vector<int>{0});
    EXPECT_EQ(big.body.size(), static_cast<size_t>(kBig));
    // The size alone would not show a shifted or damaged end, so the last piece is compared too.
    EXPECT_EQ(big.body.substr(kBig - 16), "0123456789abcdef");
    EXPECT_EQ(small.body, "hello");
}

}  // namespace

namespace {

// A document that takes at most `cap` bytes, as every caller of an answer
// from the network must.
class CappedDocument : public MemoryStream {
public:
    explicit CappedDocument(size_t cap) : cap_(cap) {}
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        // A write that would pass the cap is refused whole and nothing of it is kept: with a cap
        // of 10 and 8 bytes held, a write of 4 fails and the length stays 8.
        if (GetLength() + length > cap_) return SR_ERROR;
        return MemoryStream::Write(data, length, written, error);
    }

private:
    size_t cap_;
};

// The hostile server of tests/fake with a fetch that serves the client's
// idle time-out the way a network thread does.
struct FaultFetch {
    explicit FaultFetch(const std::string& config = "{}") : server(config, "faults.py"), pool(&ss), fetch(&pool) {}
    std::string Url(const std::string& path) const { return server.Url(path); }
    // GET into a document of at most 1 MB; true when Complete came within `ms`.
    bool Get(const std::string& url, int ms) {
        fetch.client.PrepareGet(url);
        fetch.client.response().document.reset(new CappedDocument(1 << 20));
        fetch.client.Start();
        const uint32_t start = TickNow();
        const bool done = RunUntil(ss, [&] {
            // The time-out is not driven by a timer in this setting; it takes effect only when
            // CheckIdle is called, so each turn of the loop calls it.
            fetch.client.CheckIdle();
            return !fetch.errors.empty();
        }, ms);
        // Measured even when the wait fails. It starts after Start has returned, so it can come
        // out slightly shorter than the exchange really took.
        elapsed_ms = TicksSince(start);
        return done;
    }
    ScriptServer server;
    // Members are built in the order they are declared, and the pool needs the socket server just
    // as the fetch needs the pool. Destruction runs the other way, so the client goes first.
    PhysicalSocketServer ss;
    NewSocketPool pool;
    Fetch fetch;
    int elapsed_ms = 0;
};

TEST(HttpClient, HostileAnswersEndWithinTheirBoundWithAnError) {
    struct {
        const char* path;
        int error;
        int bound_ms;  // the exchange must end within this
    } cases[] = {
        {"/endless-headers", HE_OVERFLOW, 10000},
        {"/endless-continue", HE_PROTOCOL, 5000},
        {"/silence", HE_TIMEOUT, 5000},
        {"/stall", HE_TIMEOUT, 5000},
        {"/drip?ms=50", HE_TIMEOUT, 5000},
        {"/endless-body", HE_STREAM, 10000},
        {"/huge-length", HE_PROTOCOL, 5000},
        {"/over-length", HE_PROTOCOL, 5000},
        {"/negative-length", HE_PROTOCOL, 5000},
        {"/cr-location", HE_PROTOCOL, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FaultFetch f;
        ASSERT_NE(f.server.port(), 0);
        f.fetch.client.set_idle_timeout(800);
        ASSERT_TRUE(f.Get(f.Url(c.path), c.bound_ms));
        EXPECT_EQ(f.fetch.errors, std::vector<int>{c.error});
        EXPECT_LT(f.elapsed_ms, c.bound_ms);
        // The idle time-out waited for it, not less.
        if (c.error == HE_TIMEOUT) {
            // The limit is 100 ms under the 800 set, since the clock starts a little after the
            // request.
            EXPECT_GE(f.elapsed_ms, 700);
        }
    }
}

// A redirect whose body never ends, or only trickles, is followed at once:
// nothing of that body is read, and its connection is not used again.
TEST(HttpClient, ARedirectIsFollowedWithoutReadingItsBody) {
    for (const char* body : {"chunked", "close", "drip"}) {
        SCOPED_TRACE(body);
        FaultFetch f;
        f.fetch.client.set_idle_timeout(800);
        // The target is escaped so that its question mark and equals sign stay inside the "to"
        // parameter; the server sends it as /song?size=300.
        ASSERT_TRUE(f.Get(f.Url(std::string("/redirect?body=") + body + "&to=/song%3Fsize%3D300"), 5000));
        EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
        EXPECT_EQ(f.fetch.client.response().scode, 200u);
        EXPECT_LT(f.elapsed_ms, 5000);
        const auto requests = f.server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(ScriptServer::Field(requests[1], "path"), "/song?size=300");
        EXPECT_NE(ScriptServer::Field(requests[0], "connection"), ScriptServer::Field(requests[1], "connection"));
    }
}

// An exchange that keeps the idle time-out away with a trickle still ends
// at its deadline.
TEST(HttpClient, ATrickleEndsAtTheDeadline) {
    FaultFetch f;
    // A client starts without a deadline, which is 0; the idle time-out is a separate limit.
    EXPECT_EQ(f.fetch.client.deadline(), 0);
    f.fetch.client.set_idle_timeout(800);
    f.fetch.client.set_deadline(1500);
    // At 1100 bytes every 100 ms the full size would take about 15 minutes. In 1.5 seconds some 16
    // KB arrive, far below the document's 1 MB, so the deadline is the one limit that can end
    // this.
    ASSERT_TRUE(f.Get(f.Url("/drip?ms=100&chunk=1100&size=10000000"), 10000));
    EXPECT_EQ(f.fetch.errors, std::vector<int>{HE_TIMEOUT});
    EXPECT_GE(f.elapsed_ms, 1400);
    EXPECT_LT(f.elapsed_ms, 5000);
}

TEST(HttpClient, ChunkExtensionsAreSkipped) {
    FaultFetch f;
    ASSERT_TRUE(f.Get(f.Url("/chunk-ext?size=12"), 5000));
    EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
    // The cast relies on Get, which installs a document derived from MemoryStream.
    const auto* body = static_cast<const MemoryStream*>(f.fetch.client.response().document.get());
    EXPECT_EQ(std::string(body->GetBuffer(), body->GetLength()), std::string(12, 'c'));
}

// A Location without scheme is resolved against the request's path.
TEST(HttpClient, ARelativeLocationIsResolvedAgainstTheRequest) {
    struct {
        const char* to;  // the Location, escaped for the query
        const char* followed;
        const char* local;
    } cases[] = {
        {"ok/5", "/d/e/ok/5", "127.0.0.1"},
        {"..%2Fup", "/d/up", "127.0.0.1"},
        {"%3Fq%3D1", "/d/e/relative?q=1", "127.0.0.1"},  // which then goes on to ok/5
        {"%2Fabs", "/abs", "127.0.0.1"},
        {".%2Fa%2F..%2Fb%23frag", "/d/e/b", "127.0.0.1"},
        {"%2F%2F127.0.0.2:{port}%2Fx", "/x", "127.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        FaultFetch f;
        std::string to = c.to;
        // The port is known only once the server runs; 6 is the length of "{port}".
        if (const size_t at = to.find("{port}"); at != std::string::npos)
            to.replace(at, 6, std::to_string(f.server.port()));
        ASSERT_TRUE(f.Get(f.Url("/d/e/relative?to=" + to), 5000));
        EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
        const auto requests = f.server.Requests();
        // At least two, because the case with a lone query is redirected once more.
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(ScriptServer::Field(requests[1], "path"), c.followed);
        EXPECT_EQ(ScriptServer::Field(requests[1], "local"), c.local);
    }
}

TEST(HttpClient, TheIdleTimeOutIsThirtySecondsUnlessSet) {
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    HttpClient client("agent", &pool);
    EXPECT_EQ(client.idle_timeout(), 30000);
    // Nothing is active: nothing to time out.
    EXPECT_EQ(client.CheckIdle(), -1);
}

TEST(HttpClient, AProgressingExchangeOutlivesTheIdleTimeOut) {
    // 2000 bytes every 100 ms for a second: three idle time-outs long, with
    // progress in each.
    FaultFetch f;
    f.fetch.client.set_idle_timeout(300);
    // 20000 / 2000 gives ten pieces at 100 ms each. The time-out has to start again with each of
    // them; measured from the start, it would end this at 300 ms.
    ASSERT_TRUE(f.Get(f.Url("/drip?ms=100&chunk=2000&size=20000"), 20000));
    EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
    EXPECT_GT(f.elapsed_ms, 900);
}

TEST(HttpClient, TheRequestTargetIsSentEncoded) {
    struct {
        const char* name;
        std::string path;  // after the port
        const char* sent;
    } cases[] = {
        {"blank and tab", "/a b\tc", "/a%20b%09c"},
        {"bare cr", "/a\rX-Injected: 1", "/a%0DX-Injected:%201"},
        {"bytes above 0x7e", "/\xe6\xad\x8c?q=\x7f", "/%E6%AD%8C?q=%7F"},
        {"percent kept", "/a%20b", "/a%20b"},
        {"nothing after the port", "", "/"},
        {"only a query after the port", "?x=1", "/?x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultFetch f;
        ASSERT_TRUE(f.Get("http://127.0.0.1:" + std::to_string(f.server.port()) + c.path, 5000));
        EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
        const auto requests = f.server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(ScriptServer::Field(requests[0], "path"), c.sent);
        // The harmless form of the name is still part of the path, so the search is for the name
        // followed by a closing quote and a comma, which is how a header of its own would be
        // recorded.
        EXPECT_EQ(requests[0].find("X-Injected\", "), std::string::npos);
    }
}

// Fragments never leave the program and a bare "%" goes out escaped, for
// addresses and Locations alike.
TEST(HttpClient, AddressesAndLocationsAreAskedForAsAddressed) {
    for (const auto& c : RequestTargetCases()) {
        SCOPED_TRACE(c.what);
        ScriptServer server(Script(c.script));
        PhysicalSocketServer ss;
        NewSocketPool pool(&ss);
        Fetch fetch(&pool);
        ASSERT_TRUE(fetch.Get(ss, server.Url(c.asked)));
        EXPECT_EQ(fetch.errors, std::vector<int>{0});
        EXPECT_EQ(fetch.body, "hello");
        std::vector<std::string> sent;
        // Every request is collected in the order it came, so the targets of followed redirects
        // are compared along with the first one.
        for (const auto& request : server.Requests()) sent.push_back(ScriptServer::Field(request, "path"));
        EXPECT_EQ(sent, c.sent);
    }
}

// The caller set the condition itself and the client has no cache, so the 304 goes to the caller
// with error 0. It is neither followed as a redirect nor exchanged for a stored body.
TEST(HttpClient, ANotModifiedAskedForIsAnAnswer) {
    FaultFetch f;
    f.fetch.client.PrepareGet(f.Url("/not-modified"));
    f.fetch.client.request().SetHeader(HH_IF_NONE_MATCH, "\"1\"");
    ASSERT_TRUE(f.fetch.StartAndWait(f.ss));
    EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
    EXPECT_EQ(f.fetch.client.response().scode, 304u);
}

TEST(HttpClient, TheCookieStaysWithinItsDomain) {
    struct {
        const char* name;
        const char* cookie_domain;
        const char* path;
        bool first_has_cookie;
        bool second_has_cookie;  // the request after the redirect, on 127.0.0.2
    } cases[] = {
        {"no domain: the first host only", "", "/away", true, false},
        {"a domain outside: never", "kelda.test", "/away", false, false},
        {"the first host's domain: not across", "127.0.0.1", "/away", true, false},
        {"a redirect on the same host keeps it", "", "/here", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultFetch f;
        f.fetch.client.set_cookie_domain(c.cookie_domain);
        f.fetch.client.PrepareGet(f.Url(c.path));
        f.fetch.client.request().SetHeader(HH_COOKIE, "sid=42;");
        ASSERT_TRUE(f.fetch.StartAndWait(f.ss));
        EXPECT_EQ(f.fetch.errors, std::vector<int>{0});
        const auto requests = f.server.Requests();
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(requests[0].find("[\"Cookie\", \"sid=42;\"]") != std::string::npos, c.first_has_cookie);
        if (requests.size() > 1) {
            // In this table the cookie is kept exactly when the redirect stays on the first host,
            // so the same flag tells which address the second request must reach.
            EXPECT_EQ(ScriptServer::Field(requests[1], "local"), c.second_has_cookie ? "127.0.0.1" : "127.0.0.2");
            EXPECT_EQ(requests[1].find("Cookie") != std::string::npos, c.second_has_cookie);
        }
    }
    // Case and a leading dot in the domain make no difference. A match must begin at a dot:
    // evilkelda.test ends in the same letters but is another host. An empty domain contains no
    // host at all.
    EXPECT_TRUE(HostWithinDomain("www.kelda.test", "kelda.test"));
    EXPECT_TRUE(HostWithinDomain("KELDA.test", ".kelda.TEST"));
    EXPECT_FALSE(HostWithinDomain("evilkelda.test", "kelda.test"));
    EXPECT_FALSE(HostWithinDomain("kelda.test.evil", "kelda.test"));
    EXPECT_FALSE(HostWithinDomain("kelda.test", ""));
}

}  // namespace
