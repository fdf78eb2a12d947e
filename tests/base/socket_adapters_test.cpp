// The socket adapters over real sockets on 127.0.0.1, with the peer's side
// scripted on a plain blocking socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/physical_socket_server.h"
#include "base/socket_adapters.h"
#include "tests/base/loopback.h"

using namespace netbase;
using orvo_test::kLoopback;
using orvo_test::PlainListener;
using orvo_test::RunUntil;

namespace {

// The length is given explicitly, so a zero byte in the answer would not cut the string short.
std::string Answer() { return std::string(reinterpret_cast<const char*>(AsyncSSLSocket::kAnswer), AsyncSSLSocket::kAnswerSize); }

// Turns socket events into text entries in order of arrival, so a test can check the order as well
// as the presence of an event. A close carries its error code, as in "close:0".
struct Events : sigslot::has_slots {
    void Watch(AsyncSocket* s) {
        s->ConnectEvent.connect(this, &Events::OnConnect);
        s->ReadEvent.connect(this, &Events::OnRead);
        s->CloseEvent.connect(this, &Events::OnClose);
    }
    void OnConnect(AsyncSocket*) { log.push_back("connect"); }
    void OnRead(AsyncSocket*) { log.push_back("read"); }
    void OnClose(AsyncSocket*, int error) { log.push_back("close:" + std::to_string(error)); }
    bool Has(const std::string& what) const {
        for (const auto& l : log)
            if (l == what) return true;
        return false;
    }
    std::vector<std::string> log;
};

// A pseudo-SSL client connected to a scripted peer that has read the hello.
struct HandshakeFixture {
    // The server is declared before the socket because the socket is created from it. Members die
    // in reverse order, so the event log goes before the socket and the socket before the server.
    HandshakeFixture() : ssl(new AsyncSSLSocket(server.CreateAsyncSocket(SOCK_TYPE_STREAM))) {
        events.Watch(ssl.get());
        // The connect is non-blocking: it may succeed at once or still be in progress, and both
        // are fine.
        EXPECT_TRUE(ssl->Connect(NetAddress(kLoopback, listener.port)) == 0 || IsBlockingError(ssl->GetError()));
        peer = listener.Accept();
        std::string hello(AsyncSSLSocket::kHelloSize, '\0');
        // The condition is never true, so the server is pumped for the whole time given. One
        // thread drives both ends: the client must send its hello here, or the blocking recv below
        // would wait for bytes that nobody sends.
        RunUntil(server, [&] { return false; }, 100);
        EXPECT_EQ(static_cast<ssize_t>(hello.size()), recv(peer, hello.data(), hello.size(), MSG_WAITALL));
        EXPECT_EQ(0, hello.compare(0, hello.size(), reinterpret_cast<const char*>(AsyncSSLSocket::kHello),
                                   AsyncSSLSocket::kHelloSize));
    }
    ~HandshakeFixture() { close(peer); }
    void PeerSends(const std::string& bytes) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
        // SIGPIPE, which would end the test program.
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    PhysicalSocketServer server;
    PlainListener listener;
    std::unique_ptr<AsyncSSLSocket> ssl;
    Events events;
    int peer = -1;
};

TEST(AsyncSSLSocket, SendBeforeTheAnswerWouldBlock) {
    HandshakeFixture f;
    EXPECT_EQ(-1, f.ssl->Send("x", 1));
    EXPECT_EQ(WSAEWOULDBLOCK, f.ssl->GetError());
    char c;
    EXPECT_EQ(-1, f.ssl->Recv(&c, 1));
    EXPECT_EQ(WSAEWOULDBLOCK, f.ssl->GetError());
}

TEST(AsyncSSLSocket, AnswerInPiecesCompletesOnlyWithTheLastByte) {
    HandshakeFixture f;
    const std::string answer = Answer();
    f.PeerSends(answer.substr(0, 40));
    // Runs the full time on purpose, giving a premature connect event the chance to show itself.
    RunUntil(f.server, [&] { return false; }, 200);
    EXPECT_FALSE(f.events.Has("connect"));
    f.PeerSends(answer.substr(40));
    ASSERT_TRUE(RunUntil(f.server, [&] { return f.events.Has("connect"); }));
    // Only the answer has arrived, with no data behind it, so there is nothing to announce as
    // readable.
    EXPECT_FALSE(f.events.Has("read"));
    EXPECT_EQ(3, f.ssl->Send("abc", 3));
    char got[3];
    ASSERT_EQ(3, recv(f.peer, got, 3, MSG_WAITALL));
    EXPECT_EQ("abc", std::string(got, 3));
}

TEST(AsyncSSLSocket, DataAfterTheAnswerIsReadFromTheBufferFirst) {
    struct Case {
        std::string data;
        size_t asked;
        std::string expected;
    };
    // With "abcdefgh" and room for 3, only "abc" is returned. With "abcd" and room for 10, the
    // result is 4, not the would-block error of the inner socket.
    const Case cases[] = {
        {"hello world", 64, "hello world"},
        // Four held, the inner socket would block: the four come back.
        {"abcd", 10, "abcd"},
        {"abcdefgh", 3, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        HandshakeFixture f;
        // Answer and data go out in one send, so the data can arrive in the same read that
        // completes the handshake.
        f.PeerSends(Answer() + c.data);
        ASSERT_TRUE(RunUntil(f.server, [&] { return f.events.Has("read"); }));
        ASSERT_EQ((std::vector<std::string>{"connect", "read"}), f.events.log);
        std::string got(c.asked, '\0');
        const int n = f.ssl->Recv(got.data(), got.size());
        ASSERT_EQ(static_cast<int>(c.expected.size()), n);
        EXPECT_EQ(c.expected, got.substr(0, static_cast<size_t>(n)));
    }
}

TEST(AsyncSSLSocket, WrongAnswerClosesWithErrorZero) {
    HandshakeFixture f;
    std::string answer = Answer();
    // XOR with a nonzero value is sure to change the byte while the length stays right, so the
    // answer can be refused only for its content.
    answer[20] ^= 0x55;
    f.PeerSends(answer);
    ASSERT_TRUE(RunUntil(f.server, [&] { return f.events.Has("close:0"); }));
    EXPECT_FALSE(f.events.Has("connect"));
    EXPECT_EQ(Socket::CS_CLOSED, f.ssl->GetState());
}

// Consumes nothing until it sees "GO", then everything up to and with it.
class WaitForGo : public BufferedReadAdapter {
public:
    // Holding starts at construction, so even the first bytes go to ConsumeHeld rather than to the
    // reader.
    explicit WaitForGo(AsyncSocket* inner) : BufferedReadAdapter(inner) { HoldInput(true); }
    std::vector<size_t> seen;
    std::string consumed;

protected:
    // On entry the length is the number of bytes held; on return it must be the number left, moved
    // to the front of the buffer. With 109 bytes held and "GO" at 102, 104 are consumed and 5
    // remain.
    void ConsumeHeld(char* buffer, size_t* length) override {
        seen.push_back(*length);
        const std::string held(buffer, *length);
        const size_t go = held.find("GO");
        // Leaving the length unchanged says that nothing was consumed.
        if (go == std::string::npos) return;
        consumed = held.substr(0, go + 2);
        *length -= go + 2;
        // The two ranges may overlap, so memmove is needed rather than memcpy.
        std::memmove(buffer, buffer + go + 2, *length);
        // From here on the bytes left over belong to the ordinary reader and come out through
        // Recv.
        HoldInput(false);
    }
};

TEST(BufferedReadAdapter, AFullBufferNothingConsumedIsDiscarded) {
    PhysicalSocketServer server;
    PlainListener listener;
    auto adapter = std::make_unique<WaitForGo>(server.CreateAsyncSocket(SOCK_TYPE_STREAM));
    adapter->Connect(NetAddress(kLoopback, listener.port));
    const int peer = listener.Accept();
    // One full buffer plus 100 bytes: once the full buffer is thrown away, exactly 100 are left to
    // be held.
    const std::string noise(BufferedReadAdapter::kBufferSize + 100, 'n');
    ASSERT_EQ(static_cast<ssize_t>(noise.size()), send(peer, noise.data(), noise.size(), 0));
    ASSERT_TRUE(RunUntil(server, [&] {
        return !adapter->seen.empty() && adapter->seen.back() == 100;
    }));
    const std::string tail = "xxGOafter";
    ASSERT_EQ(static_cast<ssize_t>(tail.size()), send(peer, tail.data(), tail.size(), 0));
    ASSERT_TRUE(RunUntil(server, [&] { return !adapter->consumed.empty(); }));
    // The 100 bytes that followed the discarded buffer are still held, so they come before the
    // tail, up to and including "GO".
    EXPECT_EQ(std::string(100, 'n') + "xxGO", adapter->consumed);
    char got[16];
    EXPECT_EQ(5, adapter->Recv(got, sizeof(got)));
    EXPECT_EQ("after", std::string(got, 5));
    close(peer);
}

TEST(LoggingSocketAdapter, PassesDataAndEventsThrough) {
    PhysicalSocketServer server;
    PlainListener listener;
    LoggingSocketAdapter logged(server.CreateAsyncSocket(SOCK_TYPE_STREAM), 0, "test", true);
    Events events;
    events.Watch(&logged);
    logged.Connect(NetAddress(kLoopback, listener.port));
    const int peer = listener.Accept();
    ASSERT_TRUE(RunUntil(server, [&] { return events.Has("connect"); }));
    EXPECT_EQ(4, logged.Send("ping", 4));
    char got[4];
    ASSERT_EQ(4, recv(peer, got, 4, MSG_WAITALL));
    ASSERT_EQ(4, send(peer, "pong", 4, 0));
    // Closing right after the send puts the end of the stream directly behind the data. The four
    // bytes must still be announced and read before the close is reported.
    close(peer);
    ASSERT_TRUE(RunUntil(server, [&] { return events.Has("read"); }));
    EXPECT_EQ(4, logged.Recv(got, 4));
    EXPECT_EQ("pong", std::string(got, 4));
    // The peer closed in an orderly way, so the error passed on is 0.
    ASSERT_TRUE(RunUntil(server, [&] { return events.Has("close:0"); }));
}

}  // namespace
