// The socket stream and the pools on real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/physical_socket_server.h"
#include "base/socket_pool.h"
#include "tests/base/loopback.h"

using namespace netbase;
using namespace orvo_test;

namespace {

NetAddress Loopback(uint16_t port) { return NetAddress(kLoopback, port); }

// Keeps the signals in two parallel vectors: events[i] and errors[i] belong to the same signal.
// One entry can combine several flags, so the tests compare the whole mask.
struct EventLog : sigslot::has_slots {
    void Watch(StreamInterface* s) { s->SignalEvent.connect(this, &EventLog::OnEvent); }
    void OnEvent(StreamInterface*, int e, int error) {
        events.push_back(e);
        errors.push_back(error);
    }
    std::vector<int> events;
    std::vector<int> errors;
};

// Reads what is there from a blocking peer socket without waiting.
std::string Drain(int fd) {
    char buffer[256];
    std::string text;
    for (;;) {
        // MSG_DONTWAIT makes just this call non-blocking. An open but silent peer gives -1 and the
        // text so far, while 0 is an orderly end and adds the marker: "pong" followed by a close
        // comes out as "pong<eof>", an idle connection as "".
        const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n <= 0) return n == 0 ? text + "<eof>" : text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

TEST(SocketStream, ConnectsReadsWritesAndReportsThePeersClose) {
    PhysicalSocketServer ss;
    PlainListener listener;
    NewSocketPool pool(&ss);
    // The -5 is there to be overwritten, so the later check for 0 proves that the pool set the
    // error.
    int error = -5;
    std::unique_ptr<StreamInterface> owned;
    StreamInterface* stream = pool.AcquireStream(Loopback(listener.port), &error);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(stream->GetState(), SS_OPENING);
    EventLog log;
    log.Watch(stream);
    ASSERT_TRUE(RunUntil(ss, [&] { return !log.events.empty(); }));
    // The first signal after the connect carries all three flags in one mask, so a slot that acts
    // on SE_OPEN alone would miss the read and write notices.
    EXPECT_EQ(log.events[0], SE_OPEN | SE_READ | SE_WRITE);
    EXPECT_EQ(stream->GetState(), SS_OPEN);
    const int peer = listener.TryAccept();
    ASSERT_GE(peer, 0);

    size_t n = 0;
    char buffer[16];
    // The peer has sent nothing yet, so an open stream must say that it would block and not that
    // it has ended.
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer), &n, nullptr), SR_BLOCK);
    EXPECT_EQ(stream->Write("ping", 4, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 4u);
    ASSERT_EQ(send(peer, "pong", 4, 0), 4);
    // The open event is removed so that events[0] below is the arrival of "pong".
    log.events.clear();
    ASSERT_TRUE(RunUntil(ss, [&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events[0], SE_READ);
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer), &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(std::string(buffer, n), "pong");
    EXPECT_EQ(Drain(peer), "ping");

    close(peer);
    log.events.clear();
    // Looks at the last event and not the first, because a read notice may come ahead of the
    // close.
    ASSERT_TRUE(RunUntil(ss, [&] { return !log.events.empty() && log.events.back() == SE_CLOSE; }));
    EXPECT_EQ(log.errors.back(), 0);
    // A socket whose close was reported never speaks again: nobody may wait on it.
    EXPECT_EQ(stream->GetState(), SS_CLOSED);
    EXPECT_FALSE(stream->GetSize(&n));
    EXPECT_FALSE(stream->Rewind());
    pool.ReleaseStream(stream);
}

TEST(SocketStream, ARefusedConnectIsACloseWithItsError) {
    PhysicalSocketServer ss;
    uint16_t port;
    {
        // The listener lives just long enough to learn a port from the system. Its destruction at
        // the end of the block leaves the port without anyone to accept.
        PlainListener gone;
        port = gone.port;
    }
    NewSocketPool pool(&ss);
    int error = -5;
    StreamInterface* stream = pool.AcquireStream(Loopback(port), &error);
    ASSERT_NE(stream, nullptr);  // loopback refuses asynchronously
    EventLog log;
    log.Watch(stream);
    ASSERT_TRUE(RunUntil(ss, [&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events[0], SE_CLOSE);
    EXPECT_EQ(log.errors[0], WSAECONNREFUSED);
    pool.ReleaseStream(stream);
}

TEST(NewSocketPool, AConnectThatFailsAtOnceGivesNoStreamButTheError) {
    PhysicalSocketServer ss;
    NewSocketPool pool(&ss);
    // An empty address list makes the name fail without a real lookup. The setting outlives this
    // test's objects, so the previous resolver is put back at the end.
    HostResolver previous = SetHostResolver([](const std::string&) { return std::vector<uint32_t>{}; });
    // Counted after the server and the pool exist, so only a descriptor left behind by the failed
    // acquire could change the number.
    const int fds = CountOpenFds();
    int error = 0;
    EXPECT_EQ(pool.AcquireStream(NetAddress("nowhere.invalid", 80, false), &error), nullptr);
    EXPECT_EQ(error, WSAHOST_NOT_FOUND);
    EXPECT_EQ(CountOpenFds(), fds);
    SetHostResolver(previous);
}

TEST(NewSocketPool, OpensOneConnectionPerRequestAndClosesReleasedOnes) {
    PhysicalSocketServer ss;
    PlainListener listener;
    // The baseline includes the server and the listener. The accepted peers are closed before the
    // second count, so equality there shows that the three client sockets are closed while the
    // pool is still alive.
    const int fds = CountOpenFds();
    NewSocketPool pool(&ss);
    std::vector<int> peers;
    for (int round = 0; round < 3; ++round) {
        int error = -5;
        StreamInterface* stream = pool.AcquireStream(Loopback(listener.port), &error);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(RunUntil(ss, [&] { return stream->GetState() == SS_OPEN; }));
        int peer = -1;
        // The client can be open before the listener hands the connection over, so the accept is
        // polled; a negative result means nothing yet.
        ASSERT_TRUE(RunUntil(ss, [&] { return (peer = listener.TryAccept()) >= 0; }));
        peers.push_back(peer);
        pool.ReleaseStream(stream);
        // Closed at once: the peer sees the end of the connection.
        EXPECT_EQ(Drain(peer), "<eof>");
    }
    EXPECT_EQ(peers.size(), 3u);
    // A released stream may wait for its deletion, but over three rounds they must not pile up.
    EXPECT_LE(pool.released_count(), 1u);
    for (int p : peers) close(p);
    EXPECT_EQ(CountOpenFds(), fds);
    pool.ReleaseStream(nullptr);  // unknown streams are ignored
}

TEST(NewSocketPool, AStreamReleasedDuringItsOwnEventIsDeletedLater) {
    PhysicalSocketServer ss;
    PlainListener listener;
    NewSocketPool pool(&ss);
    int error = 0;
    StreamInterface* stream = pool.AcquireStream(Loopback(listener.port), &error);
    ASSERT_NE(stream, nullptr);
    struct Releaser : sigslot::has_slots {
        NewSocketPool* pool;
        bool done = false;
        void OnEvent(StreamInterface* s, int, int) {
            // Releases the stream from inside its own SignalEvent. Deleting it here would destroy
            // the object whose signal is still being emitted further up the stack.
            pool->ReleaseStream(s);
            done = true;
        }
    } releaser;
    releaser.pool = &pool;
    stream->SignalEvent.connect(&releaser, &Releaser::OnEvent);
    ASSERT_TRUE(RunUntil(ss, [&] { return releaser.done; }));
    EXPECT_EQ(pool.released_count(), 1u);
    StreamInterface* next = pool.AcquireStream(Loopback(listener.port), &error);
    // The next acquire runs outside that event and clears the waiting stream: the count goes from
    // 1 to 0.
    EXPECT_EQ(pool.released_count(), 0u);
    pool.ReleaseStream(next);
}

TEST(ReuseSocketPool, KeepsTheConnectionForTheSameAddressAndReconnectsForAnother) {
    PhysicalSocketServer ss;
    PlainListener first, second;
    ReuseSocketPool pool(&ss);
    int error = -5;
    StreamInterface* stream = pool.AcquireStream(Loopback(first.port), &error);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(RunUntil(ss, [&] { return stream->GetState() == SS_OPEN; }));
    int peer = -1;
    ASSERT_TRUE(RunUntil(ss, [&] { return (peer = first.TryAccept()) >= 0; }));
    pool.ReleaseStream(stream);
    // This pool gives the same stream object even for another address, so the equal pointer says
    // nothing about the connection. The peer's side has to show that.
    EXPECT_EQ(pool.AcquireStream(Loopback(first.port), &error), stream);
    EXPECT_EQ(Drain(peer), "");  // still open, no second connection
    EXPECT_LT(first.TryAccept(), 0);

    // A different port makes the object drop the first connection and dial the second listener.
    // The peer is drained without another pump, so the old connection must be closed by the time
    // this call returns.
    EXPECT_EQ(pool.AcquireStream(Loopback(second.port), &error), stream);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Drain(peer), "<eof>");
    int peer2 = -1;
    ASSERT_TRUE(RunUntil(ss, [&] { return (peer2 = second.TryAccept()) >= 0; }));
    ASSERT_TRUE(RunUntil(ss, [&] { return stream->GetState() == SS_OPEN; }));

    // The server closes the idle connection: the next request connects anew
    // instead of writing into a dead one.
    close(peer2);
    // The stream learns of the close only by being pumped; asked for again before that, it could
    // still count as open.
    ASSERT_TRUE(RunUntil(ss, [&] { return stream->GetState() == SS_CLOSED; }));
    EXPECT_EQ(pool.AcquireStream(Loopback(second.port), &error), stream);
    int peer3 = -1;
    ASSERT_TRUE(RunUntil(ss, [&] { return (peer3 = second.TryAccept()) >= 0; }));
    close(peer3);
    close(peer);
}

TEST(StreamCache, KeepsIdleStreamsPerAddressUntilTheyClose) {
    PhysicalSocketServer ss;
    PlainListener listener;
    NewSocketPool pool(&ss);
    StreamCache cache(&pool);
    int error = -5;
    StreamInterface* stream = cache.AcquireStream(Loopback(listener.port), &error);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(RunUntil(ss, [&] { return stream->GetState() == SS_OPEN; }));
    int peer = -1;
    ASSERT_TRUE(RunUntil(ss, [&] { return (peer = listener.TryAccept()) >= 0; }));
    cache.ReleaseStream(stream);
    EXPECT_EQ(cache.cached_count(), 1u);
    EXPECT_EQ(cache.AcquireStream(Loopback(listener.port), &error), stream);
    // Handing a stream out removes it from the cache, so it cannot be given to a second caller
    // while in use.
    EXPECT_EQ(cache.cached_count(), 0u);
    cache.ReleaseStream(stream);
    close(peer);
    // No call is made on the cache here: it has to follow the close of its idle stream itself, or
    // it would later hand out a dead connection.
    ASSERT_TRUE(RunUntil(ss, [&] { return cache.cached_count() == 0; }));
    EXPECT_EQ(pool.released_count(), 1u);  // handed back from inside its close event
}

TEST(LoggingPoolAdapter, WrapsStreamsAndReusesItsLoggingStreams) {
    PhysicalSocketServer ss;
    PlainListener listener;
    NewSocketPool pool(&ss);
    LoggingPoolAdapter logging(&pool, 0, "test", false);
    int error = -5;
    StreamInterface* stream = logging.AcquireStream(Loopback(listener.port), &error);
    ASSERT_NE(stream, nullptr);
    EventLog log;
    log.Watch(stream);
    ASSERT_TRUE(RunUntil(ss, [&] { return !log.events.empty(); }));
    EXPECT_EQ(log.events[0], SE_OPEN | SE_READ | SE_WRITE);
    logging.ReleaseStream(stream);
    EXPECT_EQ(pool.released_count(), 0u);  // the wrapped stream went back, closed and gone
    StreamInterface* again = logging.AcquireStream(Loopback(listener.port), &error);
    // What is reused is the logging wrapper, not the connection: the pool had already disposed of
    // the first wrapped stream.
    EXPECT_EQ(again, stream);
    logging.ReleaseStream(again);
    // Neither connection was accepted during the test, so both may still be queued at the
    // listener. The loop empties the queue until TryAccept goes negative.
    int peer;
    while ((peer = listener.TryAccept()) >= 0) close(peer);
}

}  // namespace
