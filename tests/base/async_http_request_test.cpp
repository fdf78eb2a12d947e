// The signal thread's life cycle, and one-shot HTTP exchanges on their own
// worker threads against the Python server of tests/fake, plain and over TLS.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/async_http_request.h"
#include "base/byte_stream.h"
#include "base/worker_thread.h"
#include "tests/base/request_target_cases.h"
#include "tests/base/script_server.h"
#include "tests/base/tls_fixture.h"

using namespace netbase;
using orvo_test::ServeCurrentThread;

namespace {

class TlsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { orvo_test::TrustTestCa(); }
};
// Registered while globals are initialised, before the tests run, so the test CA is trusted before
// the first TLS exchange. GoogleTest takes ownership of the object, hence no delete.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new TlsEnvironment);

// Work that runs until told to stop (or at once), and tells where it ran
// and when it is gone.
class ProbeWork : public SignalThread {
public:
    // `gone` points into the test's own frame and is written by the destructor, so the test has to
    // serve its thread until the work is gone before it returns.
    ProbeWork(bool* gone, bool wait_for_stop) : gone_(gone), wait_for_stop_(wait_for_stop) {}
    std::atomic<bool> working{false};
    std::thread::id work_thread;

protected:
    // Protected, so a test cannot delete the work directly; it has to go through Release or
    // Destroy, whose rules are what these tests check.
    ~ProbeWork() override { *gone_ = true; }
    void DoWork() override {
        work_thread = std::this_thread::get_id();
        // Set after work_thread: whoever sees this atomic flag as true can also read the thread id
        // written before it.
        working = true;
        while (wait_for_stop_ && KeepWorking()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    bool* gone_;
    bool wait_for_stop_;
};

// Plain fields without a lock are enough, because the slot is expected to run on the test's thread
// while that thread is being served; the stored id lets a test check this.
struct DoneLog : sigslot::has_slots {
    void OnDone(SignalThread*) {
        ++count;
        thread = std::this_thread::get_id();
    }
    int count = 0;
    std::thread::id thread;
};

TEST(SignalThread, ReleasedWorkReportsOnceOnTheCreatingThreadAndGoes) {
    bool gone = false;
    DoneLog log;
    auto* work = new ProbeWork(&gone, false);
    work->WorkDone.connect(&log, &DoneLog::OnDone);
    work->Start();
    // Released while the work may still be running: the object then has to report first and delete
    // itself afterwards, so `work` must not be touched from here on.
    work->Release();
    ASSERT_TRUE(ServeCurrentThread([&] { return gone; }));
    EXPECT_EQ(1, log.count);
    EXPECT_EQ(std::this_thread::get_id(), log.thread);
    // The predicate never holds, so this serves the thread for the full 100 ms and gives a second
    // report the chance to show up.
    ServeCurrentThread([] { return false; }, 100);
    EXPECT_EQ(1, log.count);
}

TEST(SignalThread, CompleteWorkStaysUntilReleased) {
    bool gone = false;
    DoneLog log;
    auto* work = new ProbeWork(&gone, false);
    work->WorkDone.connect(&log, &DoneLog::OnDone);
    work->Start();
    // Without a Release the object outlives its report, so its state and thread id can still be
    // read. Releasing it once complete deletes it within the call, with no further serving of the
    // thread.
    ASSERT_TRUE(ServeCurrentThread([&] { return log.count == 1; }));
    EXPECT_EQ(SignalThread::ST_COMPLETE, work->state());
    EXPECT_NE(std::this_thread::get_id(), work->work_thread);
    EXPECT_FALSE(gone);
    work->Release();
    EXPECT_TRUE(gone);
}

TEST(SignalThread, DestroyedWhileRunningReportsNothing) {
    bool gone = false;
    DoneLog log;
    auto* work = new ProbeWork(&gone, true);
    work->WorkDone.connect(&log, &DoneLog::OnDone);
    work->Start();
    while (!work->working) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Destroy makes KeepWorking turn false, which ends the loop in DoWork. The object goes later,
    // while this thread is served, and WorkDone stays silent.
    work->Destroy();
    ASSERT_TRUE(ServeCurrentThread([&] { return gone; }));
    EXPECT_EQ(0, log.count);
}

TEST(SignalThread, NeverStartedWorkIsDestroyedAtOnce) {
    bool gone = false;
    auto* work = new ProbeWork(&gone, false);
    // With no thread to wait for, the object is deleted inside Destroy itself.
    work->Destroy();
    EXPECT_TRUE(gone);
}

// The defaults match no finished exchange: error -1 and status 0 make a test's checks fail when
// the report never came.
struct Outcome {
    bool done = false;
    int error = -1;
    uint32_t status = 0;
    bool has_document = false;
    std::string body;
    std::string location;
};

// Runs one request to 127.0.0.1 and waits for its end on this thread.
Outcome Fetch(int port, const std::string& path, bool secure, const std::string& host = "localhost",
              const std::function<void(AsyncHttpRequest*)>& configure = nullptr, int wait_ms = 30000) {
    Outcome outcome;
    struct Slot : sigslot::has_slots {
        explicit Slot(Outcome* o) : outcome(o) {}
        // Copies everything the tests need, because the request has already been released and does
        // not outlive its report for long.
        void OnDone(SignalThread* thread) {
            auto* request = static_cast<AsyncHttpRequest*>(thread);
            outcome->done = true;
            outcome->error = request->error();
            outcome->status = request->client().response().scode;
            outcome->location = request->response_location();
            // Without a document the cast gives null, and has_document stays false; that tells a
            // missing body from an empty one.
            if (auto* doc = dynamic_cast<MemoryStream*>(request->client().response().document.get())) {
                outcome->has_document = true;
                size_t size = 0;
                doc->GetSize(&size);
                // An empty stream may have no buffer, and a null pointer must not reach assign; ""
                // with size 0 stands in for it.
                outcome->body.assign(doc->GetBuffer() ? doc->GetBuffer() : "", size);
            }
        }
        Outcome* outcome;
    } slot(&outcome);
    auto* request = new AsyncHttpRequest("orvo-test");
    request->set_host(host);
    request->set_port(static_cast<uint16_t>(port));
    request->set_secure(secure);
    request->client().PrepareGet((secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path);
    request->client().response().document.reset(new MemoryStream);
    // Runs after the defaults and before Start, so a test can override any setting while no worker
    // is using the request.
    if (configure) configure(request);
    request->WorkDone.connect(&slot, &Slot::OnDone);
    request->Start();
    request->Release();
    // The wait has to be longer than the request's own time-out, or the test would give up before
    // the error is reported.
    EXPECT_TRUE(ServeCurrentThread([&] { return outcome.done; }, wait_ms));
    return outcome;
}

// The period 251 shares no factor with power-of-two block sizes, so a lost or repeated block
// shows: byte 4096 is 80 (4096 - 16 * 251), not 0 as at the start.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
}

TEST(AsyncHttpRequest, AnswersArriveWholeOverPlainAndTls) {
    struct Case {
        const char* path;
        std::string body;
    };
    const Case cases[] = {
        {"/hello", "hello"},
        {"/chunked", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
        {"/close", "until the close"},
        // Far more than one event's reads: what is left must not wait for the time-out.
        {"/big/4194304", Pattern(4194304)},
    };
    auto plain = orvo_test::StartPlainHttpServer();
    auto tls = orvo_test::StartHttpsServer("good");
    for (bool secure : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (secure ? " over TLS" : " plain"));
            const Outcome o = Fetch(secure ? tls->port() : plain->port(), c.path, secure, "localhost",
                                    [](AsyncHttpRequest* r) { r->set_timeout(20000); });
            EXPECT_EQ(0, o.error);
            EXPECT_EQ(200u, o.status);
            // Compared inside EXPECT_TRUE so that a failure prints the size and not up to 4 MB of
            // body.
            EXPECT_TRUE(o.body == c.body) << o.body.size() << " bytes";
        }
    }
}

TEST(AsyncHttpRequest, BadCertificatesFailUnlessIgnored) {
    struct Case {
        const char* cert;
        bool ignore;
        int error;
    };
    // An expired certificate has an error code of its own, while the other two kinds share the
    // general socket error. With the ignore flag each of the three must give a normal answer.
    const Case cases[] = {
        {"expired", false, HE_CERTIFICATE_EXPIRED},
        {"other", false, HE_SOCKET_ERROR},
        {"stranger", false, HE_SOCKET_ERROR},
        {"expired", true, HE_NONE},
        {"other", true, HE_NONE},
        {"stranger", true, HE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + (c.ignore ? " ignored" : ""));
        auto server = orvo_test::StartHttpsServer(c.cert);
        const Outcome o = Fetch(server->port(), "/hello", true, "localhost",
                                [&](AsyncHttpRequest* r) { r->set_ignore_bad_cert(c.ignore); });
        EXPECT_EQ(c.error, o.error);
        // A refused handshake brings no HTTP answer at all, yet the status must read 500, so
        // callers that look at the status alone still see a failure.
        EXPECT_EQ(c.error == HE_NONE ? 200u : 500u, o.status);
        if (c.error == HE_NONE) {
            EXPECT_EQ("hello", o.body);
        }
    }
}

TEST(AsyncHttpRequest, FailedExchangesLeaveStatus500) {
    struct Case {
        const char* path;
        int timeout_ms;
        int error;
    };
    const Case cases[] = {
        // The server never answers: the time-out resets the exchange.
        {"/silent", 300, HE_OPERATION_CANCELLED},
        // A body cut short after a 200 is no success.
        {"/cut", 10000, HE_DISCONNECTED},
    };
    auto server = orvo_test::StartHttpsServer("good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome o =
            Fetch(server->port(), c.path, true, "localhost", [&](AsyncHttpRequest* r) { r->set_timeout(c.timeout_ms); });
        EXPECT_EQ(c.error, o.error);
        EXPECT_EQ(500u, o.status);
        // The document handed in by Fetch must be gone after a failure, so a partial body cannot
        // be taken for a whole one.
        EXPECT_FALSE(o.has_document);
    }
}

TEST(AsyncHttpRequest, ARedirectWithTheFailFlagKeepsItsLocation) {
    auto server = orvo_test::StartHttpsServer("good");
    // With the flag set, a redirect counts as a completed exchange: no error, status 302, and the
    // Location exactly as the server sent it. The second fetch shows that the same path is
    // followed without the flag.
    const Outcome held = Fetch(server->port(), "/redirect", true, "localhost",
                               [](AsyncHttpRequest* r) { r->set_fail_redirect(true); });
    EXPECT_EQ(0, held.error);
    EXPECT_EQ(302u, held.status);
    EXPECT_EQ("/hello", held.location);
    const Outcome followed = Fetch(server->port(), "/redirect", true);
    EXPECT_EQ(200u, followed.status);
    EXPECT_EQ("hello", followed.body);
}

std::vector<std::string> SentTargets(const orvo_test::ScriptServer& server) {
    std::vector<std::string> sent;
    for (const auto& request : server.Requests()) sent.push_back(orvo_test::ScriptServer::Field(request, "path"));
    return sent;
}

// Fragments never leave the program and a bare "%" goes out escaped, for
// addresses and Locations alike.
TEST(AsyncHttpRequest, AddressesAndLocationsAreAskedForAsAddressed) {
    for (const auto& c : orvo_test::RequestTargetCases()) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so its record holds that case's requests alone and the whole
        // list can be compared, including order and surplus requests.
        orvo_test::ScriptServer server(orvo_test::Script(c.script));
        const Outcome o = Fetch(server.port(), c.asked, false, "127.0.0.1");
        EXPECT_EQ(0, o.error);
        EXPECT_EQ(200u, o.status);
        EXPECT_EQ("hello", o.body);
        EXPECT_EQ(SentTargets(server), c.sent);
    }
}

// A server may close the connection that carried a redirect, without saying
// so: the Location is asked for on a new one.
TEST(AsyncHttpRequest, ARedirectIsFollowedOnANewConnection) {
    const std::string ok = orvo_test::Answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    struct Case {
        const char* what;
        std::string redirect;
        bool close;
    };
    const Case cases[] = {
        {"302 without body, then closed", "HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n", true},
        {"301 with a body, then closed", "HTTP/1.1 301 Moved\r\nLocation: /to\r\nContent-Length: 3\r\n\r\nabc", true},
        {"302 without body, left open", "HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n", false},
        {"303 keep-alive, then closed",
         "HTTP/1.0 303 See Other\r\nLocation: /to\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several times over: whether the server's close is seen before the
        // next request goes out is a matter of timing.
        for (int round = 0; round < 5; ++round) {
            // Started afresh each round, so that exactly two recorded requests belong to this
            // fetch: /from and then /to.
            orvo_test::ScriptServer server(
                orvo_test::Script({{"/from", {orvo_test::Answer(c.redirect, c.close)}}, {"/to", {ok}}}));
            const Outcome o = Fetch(server.port(), "/from", false, "127.0.0.1");
            EXPECT_EQ(0, o.error);
            EXPECT_EQ(200u, o.status);
            EXPECT_EQ("hello", o.body);
            const auto requests = server.Requests();
            // ASSERT, not EXPECT, because the next check indexes both entries.
            ASSERT_EQ(requests.size(), 2u);
            // A new connection is expected even in the case where the server leaves the first one
            // open.
            EXPECT_NE(orvo_test::ScriptServer::Field(requests[0], "connection"),
                      orvo_test::ScriptServer::Field(requests[1], "connection"));
        }
    }
}

TEST(AsyncHttpRequest, DestroyedWhileWaitingEndsWithoutReport) {
    auto server = orvo_test::StartHttpsServer("good");
    bool reported = false;
    struct Slot : sigslot::has_slots {
        void OnDone(SignalThread*) { *flag = true; }
        bool* flag;
    } slot;
    slot.flag = &reported;
    bool gone = false;
    // Adds only a destructor that sets a flag, since the test has no other way to see when the
    // request is deleted.
    struct Watched : AsyncHttpRequest {
        explicit Watched(bool* gone) : AsyncHttpRequest("orvo-test"), gone_(gone) {}
        ~Watched() override { *gone_ = true; }
        bool* gone_;
    };
    auto* request = new Watched(&gone);
    request->set_host("localhost");
    request->set_port(static_cast<uint16_t>(server->port()));
    request->set_secure(true);
    request->client().PrepareGet("https://localhost:" + std::to_string(server->port()) + "/silent");
    request->WorkDone.connect(&slot, &Slot::OnDone);
    request->Start();
    // Serves for the full 300 ms, giving the worker time to connect and settle into waiting for an
    // answer that does not come.
    ServeCurrentThread([] { return false; }, 300);
    request->Destroy();
    // The worker leaves its wait at once rather than at the time-out.
    EXPECT_TRUE(ServeCurrentThread([&] { return gone; }, 5000));
    EXPECT_FALSE(reported);
}

}  // namespace
