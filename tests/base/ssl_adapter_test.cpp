// The TLS adapter over real sockets on 127.0.0.1 against a Python TLS server
// with certificates made at test time; the socket server is the one the
// current Thread waits on, so the adapter's read notifications are served.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/md5.h"
#include "base/ssl_adapter.h"
#include "base/time.h"
#include "base/worker_thread.h"
#include "platform/tls/tls_client.h"
#include "tests/base/loopback.h"
#include "tests/base/tls_fixture.h"

using namespace netbase;
using orvo_test::kLoopback;

namespace {

// Exercises certificate verdicts, state changes and the flow of data in both directions through
// the TLS adapter. Tests start a server process and drive a Client, whose slots record what the
// adapter signals, while Serve pumps the current thread until a condition holds. BeginTls usually
// comes before the TCP connect, so the handshake follows by itself once the socket is up; one test
// starts it on a connected socket instead. The test authority is registered once, before the first
// test runs, since the good certificate has to be accepted.
class TlsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { orvo_test::TrustTestCa(); }
};
// The test framework owns the environment and deletes it. The variable exists so that the
// registration happens during static initialisation, before the tests are run.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new TlsEnvironment);

bool Serve(const std::function<bool()>& done, int ms = 10000) { return orvo_test::ServeCurrentThread(done, ms); }

// A TLS client socket with a log of its events and what it read.
struct Client : sigslot::has_slots {
    explicit Client(bool ignore_bad_cert = false) {
        // The socket has to come from the current thread's server, because that is the one Serve
        // waits on; from another server its events would not arrive. The cast gives the tests
        // access to the adapter's own calls, such as BeginTls.
        adapter.reset(static_cast<OpenSSLAdapter*>(
            SSLAdapter::Wrap(Thread::Current()->socketserver()->CreateAsyncSocket(SOCK_TYPE_STREAM))));
        adapter->set_ignore_bad_cert(ignore_bad_cert);
        adapter->ConnectEvent.connect(this, &Client::OnConnect);
        adapter->ReadEvent.connect(this, &Client::OnRead);
        adapter->WriteEvent.connect(this, &Client::OnWrite);
        adapter->CloseEvent.connect(this, &Client::OnClose);
    }
    bool Connect(int port, const std::string& host = "localhost") {
        if (adapter->BeginTls(host, true) != 0) return false;
        return adapter->Connect(NetAddress(kLoopback, static_cast<uint16_t>(port))) == 0 ||
               IsBlockingError(adapter->GetError());
    }
    void OnConnect(AsyncSocket*) { connected = true; }
    void OnRead(AsyncSocket*) {
        ++read_events;
        // A reader that stops early: the rest must be announced again.
        for (int i = 0; i < reads_per_event; ++i) {
            char buffer[4096];
            const int n = adapter->Recv(buffer, sizeof(buffer));
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
    }
    void OnWrite(AsyncSocket*) { ++write_events; }
    void OnClose(AsyncSocket*, int error) {
        closed = true;
        close_error = error;
    }
    // True only if the adapter took all the bytes; a partial or refused send counts as failure.
    bool Send(const std::string& bytes) { return adapter->Send(bytes.data(), bytes.size()) == static_cast<int>(bytes.size()); }
    bool Get(const std::string& path) { return Send("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n"); }
    // The body after the headers of what came so far.
    std::string Body() const {
        // Until the blank line after the headers has arrived this gives an empty string, so a wait
        // can poll it from the start. The 4 skips the blank line itself: "...\r\n\r\nhello" gives
        // "hello".
        const size_t end = received.find("\r\n\r\n");
        return end == std::string::npos ? "" : received.substr(end + 4);
    }

    std::unique_ptr<OpenSSLAdapter> adapter;
    bool connected = false;
    bool closed = false;
    int close_error = 0;
    int read_events = 0;
    int write_events = 0;
    // A thousand reads of 4096 bytes in practice empty the adapter at each event. Tests set this
    // to 1 to leave data behind.
    int reads_per_event = 1000;
    std::string received;
};

TEST(OpenSSLAdapter, CertificatesAreCheckedUnlessIgnored) {
    struct Case {
        const char* cert;
        const char* host;
        bool ignore;
        int expected;  // 0: connects
    };
    const Case cases[] = {
        {"good", "localhost", false, 0},
        {"good", "127.0.0.1", false, 0},
        {"expired", "localhost", false, platform::kSecCertExpired},
        {"other", "localhost", false, platform::kSecWrongPrincipal},
        {"good", "127.0.0.2", false, platform::kSecWrongPrincipal},
        {"stranger", "localhost", false, platform::kSecUntrustedRoot},
        {"expired", "localhost", true, 0},
        {"other", "localhost", true, 0},
        {"stranger", "localhost", true, 0},
    };
    // One server per certificate, shared by its cases: starting the
    // interpreter is what takes the time here.
    std::map<std::string, std::unique_ptr<orvo_test::FakeServerProcess>> servers;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " as " + c.host + (c.ignore ? " ignoring" : ""));
        // operator[] inserts an empty pointer for a certificate not seen before, and the next line
        // fills it through the reference.
        auto& server = servers[c.cert];
        if (!server) server = orvo_test::StartHttpsServer(c.cert);
        ASSERT_NE(0, server->port());
        Client client(c.ignore);
        ASSERT_TRUE(client.Connect(server->port(), c.host));
        // Waits for either outcome, so a wrong verdict fails at once and not by running out of
        // time.
        ASSERT_TRUE(Serve([&] { return client.connected || client.closed; }));
        if (c.expected != 0) {
            EXPECT_TRUE(client.closed);
            EXPECT_EQ(c.expected, client.close_error);
            // The same code is in the event and in GetError, so a caller may look at either.
            // Afterwards the adapter stays in its error state and refuses to send.
            EXPECT_EQ(c.expected, client.adapter->GetError());
            EXPECT_EQ(OpenSSLAdapter::SSL_ERROR, client.adapter->state());
            EXPECT_EQ(-1, client.adapter->Send("x", 1));
            continue;
        }
        ASSERT_TRUE(client.connected);
        EXPECT_EQ(Socket::CS_CONNECTED, client.adapter->GetState());
        ASSERT_TRUE(client.Get("/hello"));
        ASSERT_TRUE(Serve([&] { return client.Body() == "hello"; }));
    }
}

TEST(OpenSSLAdapter, BeforeTheHandshakeEndsNothingPasses) {
    auto server = orvo_test::StartHttpsServer("good");
    Client client;
    ASSERT_TRUE(client.Connect(server->port()));
    // Nothing has been pumped since the connect began, so the adapter is still waiting for the TCP
    // connection.
    EXPECT_EQ(OpenSSLAdapter::SSL_WAIT, client.adapter->state());
    EXPECT_EQ(Socket::CS_CONNECTING, client.adapter->GetState());
    EXPECT_EQ(-1, client.adapter->Send("x", 1));
    // The refusal is "would block" and not an error of the connection: a caller may simply wait
    // for the next event and try again.
    EXPECT_EQ(WSAEWOULDBLOCK, client.adapter->GetError());
    char c;
    EXPECT_EQ(-1, client.adapter->Recv(&c, 1));
    EXPECT_EQ(WSAEWOULDBLOCK, client.adapter->GetError());
    // A second start changes nothing.
    EXPECT_EQ(ERROR_ALREADY_INITIALIZED, client.adapter->BeginTls("otherhost", false));
    ASSERT_TRUE(Serve([&] { return client.connected || client.closed; }));
    EXPECT_TRUE(client.connected);
    EXPECT_EQ(ERROR_ALREADY_INITIALIZED, client.adapter->BeginTls("otherhost", false));
    EXPECT_EQ(OpenSSLAdapter::SSL_CONNECTED, client.adapter->state());
}

TEST(OpenSSLAdapter, StartedOnAConnectedSocketTheHandshakeBeginsAtOnce) {
    auto server = orvo_test::StartHttpsServer("good", true);
    Client client;
    ASSERT_TRUE(client.adapter->Connect(NetAddress(kLoopback, static_cast<uint16_t>(server->port()))) == 0 ||
                IsBlockingError(client.adapter->GetError()));
    ASSERT_TRUE(Serve([&] { return client.connected; }));
    // That event announced the bare TCP connection. Clearing the flag lets the next wait see the
    // one that ends the handshake.
    client.connected = false;
    EXPECT_EQ(OpenSSLAdapter::SSL_NONE, client.adapter->state());
    EXPECT_EQ(0, client.adapter->BeginTls("localhost", false));
    EXPECT_EQ(OpenSSLAdapter::SSL_CONNECTING, client.adapter->state());
    // The TCP connection is up, yet the adapter shows itself as connecting again, because no
    // application data may pass until the handshake is done.
    EXPECT_EQ(Socket::CS_CONNECTING, client.adapter->GetState());
    ASSERT_TRUE(Serve([&] { return client.connected; }));
    ASSERT_TRUE(client.Get("/chunked"));
    // The empty last chunk ends a chunked body, so finding it shows that the answer arrived to its
    // end.
    ASSERT_TRUE(Serve([&] { return client.received.find("0\r\n\r\n") != std::string::npos; }));
}

TEST(OpenSSLAdapter, DataBeforeThePeersCloseIsReadFirst) {
    // With 1000 a reader empties the adapter at each event; with 1 it takes one piece, so the
    // close can find text still waiting. The body must be whole in both cases.
    for (int reads : {1000, 1}) {
        SCOPED_TRACE(reads);
        auto server = orvo_test::StartHttpsServer("good");
        Client client;
        client.reads_per_event = reads;
        ASSERT_TRUE(client.Connect(server->port()));
        ASSERT_TRUE(Serve([&] { return client.connected; }));
        ASSERT_TRUE(client.Get("/close"));
        ASSERT_TRUE(Serve([&] { return client.closed; }));
        EXPECT_EQ(0, client.close_error);
        EXPECT_EQ("until the close", client.Body());
    }
}

TEST(OpenSSLAdapter, APeersCloseNoticeEndsTheStream) {
    // The server keeps the connection open after its notice until we close.
    auto server = orvo_test::StartHttpsServer("good");
    Client client;
    ASSERT_TRUE(client.Connect(server->port()));
    ASSERT_TRUE(Serve([&] { return client.connected; }));
    ASSERT_TRUE(client.Get("/close-notify"));
    ASSERT_TRUE(Serve([&] { return client.closed; }));
    EXPECT_EQ(0, client.close_error);
    EXPECT_EQ("ended by a close notice", client.Body());
    client.closed = false;
    client.adapter->Close();
    // The condition never holds, so this pumps for the full 200 ms and gives a late event time to
    // appear. A close made from this side must not be reported as one.
    Serve([] { return false; }, 200);
    EXPECT_FALSE(client.closed);
}

TEST(OpenSSLAdapter, WhatAReaderLeavesIsAnnouncedAgain) {
    // 4 MB arrive in bursts far larger than one read; the reader takes one
    // piece per event, so everything else needs the adapter's own notice.
    auto server = orvo_test::StartHttpsServer("good");
    Client client;
    client.reads_per_event = 1;
    ASSERT_TRUE(client.Connect(server->port()));
    ASSERT_TRUE(Serve([&] { return client.connected; }));
    const size_t size = 4u << 20;
    ASSERT_TRUE(client.Get("/big/" + std::to_string(size)));
    // The headers come first; the body is complete once this much is in.
    ASSERT_TRUE(Serve([&] { return client.received.size() >= size + 40; }, 60000));
    ASSERT_TRUE(Serve([&] { return client.Body().size() >= size; }, 10000));
    const std::string body = client.Body();
    ASSERT_EQ(size, body.size());
    // Byte i of the body is i % 251, checked at 1025 places. The period does not divide the read
    // size, so a lost 4096-byte piece would shift the pattern by 80 and show up.
    for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(static_cast<char>(i % 251), body[i]) << i;
}

TEST(OpenSSLAdapter, LargeSendsGoOutInRecordsWithBackPressure) {
    // The server leaves the body unread for a second: the large one fills
    // the socket's buffers and must meet refusals, not pile up in memory.
    for (size_t size : {size_t{40000}, size_t{16u << 20}}) {
        SCOPED_TRACE(size);
        auto server = orvo_test::StartHttpsServer("good");
        Client client;
        ASSERT_TRUE(client.Connect(server->port()));
        ASSERT_TRUE(Serve([&] { return client.connected; }));
        std::string body(size, '\0');
        for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7);
        const std::string head = "POST /upload?wait=1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
        ASSERT_TRUE(client.Send(head));
        size_t sent = 0;
        size_t most_queued = 0;
        bool blocked = false;
        // Sends 64 KB at a time; a refusal waits for the write event.
        ASSERT_TRUE(Serve([&] {
            while (sent < size) {
                // The small body goes out as one piece of 40000, the 16 MB one as 256 pieces of
                // 65536. sent lives outside the lambda, so after a refusal the next call resumes
                // with the refused piece.
                const size_t piece = std::min<size_t>(65536, size - sent);
                const int n = client.adapter->Send(body.data() + sent, piece);
                if (n < 0) {
                    EXPECT_EQ(WSAEWOULDBLOCK, client.adapter->GetError());
                    blocked = true;
                    // Returning lets Serve pump the socket, which is what drains the queue;
                    // looping on here would be refused forever.
                    return false;
                }
                // A piece is taken whole or refused whole, so there is no partial count to handle.
                EXPECT_EQ(static_cast<int>(piece), n);
                sent += piece;
                most_queued = std::max(most_queued, client.adapter->queued_output());
            }
            return true;
        }, 60000));
        // A piece accepted just below the limit may carry the queue past it by its own 65536
        // bytes; the 4096 leave some slack on top.
        EXPECT_LE(most_queued, OpenSSLAdapter::kMaxQueuedOutput + 65536 + 4096);
        // The small body may fit into the buffers without a single refusal, so blocking is
        // demanded of the large one only.
        if (size > (8u << 20)) {
            EXPECT_TRUE(blocked);
            EXPECT_GT(client.write_events, 0);
        }
        ASSERT_TRUE(Serve([&] { return client.Body().rfind("received", 0) == 0; }, 60000));
        // The server answers with the length and digest of what it received, so a lost, repeated
        // or reordered piece would change the answer.
        EXPECT_EQ("received " + std::to_string(size) + " " + netbase::MD5HexDigest(body), client.Body());
    }
}

TEST(OpenSSLAdapter, ARestartableAdapterStartsAgainAfterClose) {
    auto server = orvo_test::StartHttpsServer("good");
    Client client;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        client.connected = false;
        client.received.clear();
        if (round == 0) {
            ASSERT_TRUE(client.Connect(server->port()));
        } else {
            // Close has put the adapter back to waiting with TLS still requested, so the second
            // round needs only a TCP connect and no new BeginTls.
            EXPECT_EQ(OpenSSLAdapter::SSL_WAIT, client.adapter->state());
            ASSERT_TRUE(client.adapter->Connect(NetAddress(kLoopback, static_cast<uint16_t>(server->port()))) == 0 ||
                        IsBlockingError(client.adapter->GetError()));
        }
        ASSERT_TRUE(Serve([&] { return client.connected; }));
        ASSERT_TRUE(client.Get("/hello"));
        ASSERT_TRUE(Serve([&] { return client.Body() == "hello"; }));
        // The server numbers its connections: 1 in the first round and 2 in the second, which
        // proves that the second answer came over a new one.
        EXPECT_NE(std::string::npos, client.received.find("X-Connection: " + std::to_string(round + 1)));
        client.adapter->Close();
    }
    EXPECT_FALSE(client.closed);
}

}  // namespace
