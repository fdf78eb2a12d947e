// The socket server on real sockets on 127.0.0.1 with ephemeral ports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/physical_socket_server.h"
#include "base/time.h"
#include "tests/base/loopback.h"

using namespace netbase;
using orvo_test::CountOpenFds;
using orvo_test::kLoopback;
using orvo_test::PlainListener;
using orvo_test::RunUntil;

namespace {

// Records the signals of the sockets it watches, in order.
struct Recorder : sigslot::has_slots {
    // Connects the four signals and stores the name that starts the socket's log entries. The
    // slots look the name up by pointer, so a socket has to be watched under its name first; for
    // an unknown pointer operator[] would insert an empty one.
    void Watch(AsyncSocket* s, const std::string& name) {
        names[s] = name;
        s->ReadEvent.connect(this, &Recorder::OnRead);
        s->WriteEvent.connect(this, &Recorder::OnWrite);
        s->ConnectEvent.connect(this, &Recorder::OnConnect);
        s->CloseEvent.connect(this, &Recorder::OnClose);
    }
    void OnRead(AsyncSocket* s) {
        // Logged before the hook runs, so the read stands ahead of whatever the hook causes. The
        // hook may delete s, and therefore nothing touches it afterwards.
        log.push_back(names[s] + ":read");
        if (on_read) on_read(s);
    }
    void OnWrite(AsyncSocket* s) { log.push_back(names[s] + ":write"); }
    void OnConnect(AsyncSocket* s) { log.push_back(names[s] + ":connect"); }
    // The error is part of the entry: an orderly close gives "client:close:0", a refused connect
    // "client:close:10061".
    void OnClose(AsyncSocket* s, int error) { log.push_back(names[s] + ":close:" + std::to_string(error)); }
    bool Has(const std::string& what) const {
        for (const auto& l : log)
            if (l == what) return true;
        return false;
    }
    // Gives the first position of an entry or -1. Since -1 sorts before every real index, an order
    // check means something only once the earlier entry is known to be in the log.
    int Index(const std::string& what) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == what) return static_cast<int>(i);
        return -1;
    }
    // The pointers serve only as keys and are never dereferenced, so an entry may outlive its
    // socket.
    std::map<AsyncSocket*, std::string> names;
    std::vector<std::string> log;
    std::function<void(AsyncSocket*)> on_read;
};

// Measures CPU time of the calling thread, not elapsed time: sleeping in a wait adds almost
// nothing, a busy loop adds about a millisecond per millisecond. For example, 2 s and 500000 ns
// give 2000.5.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

TEST(SocketServerTest, WaitWithNothingToDoReturns) {
    PhysicalSocketServer ss;
    const uint32_t start = TickNow();
    EXPECT_TRUE(ss.Wait(0, true));
    EXPECT_TRUE(ss.Wait(50, true));
    const int32_t took = TicksSince(start);
    // The lower bound catches a wait that returns early. The upper one is wide, so a loaded
    // machine does not fail the test.
    EXPECT_GE(took, 50);
    EXPECT_LT(took, 1000);
}

TEST(SocketServerTest, WakeEndsWaitFromAnotherThreadAndBeforehand) {
    PhysicalSocketServer ss;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ss.Wake();
    });
    uint32_t start = TickNow();
    // With -1 there is no timeout to fall back on, so only the other thread's Wake can end this
    // wait.
    EXPECT_TRUE(ss.Wait(-1, true));
    EXPECT_LT(TicksSince(start), 2000);
    // Joined before the second part begins, so this thread's wake cannot be mistaken for the one
    // made below.
    waker.join();

    ss.Wake();  // before the wait: the next wait returns at once
    start = TickNow();
    // Socket processing is off here, and the wake must get through all the same.
    EXPECT_TRUE(ss.Wait(5000, false));
    EXPECT_LT(TicksSince(start), 1000);
    // And only that one.
    start = TickNow();
    // If the wait above had left the wake pending, this one would return well before its 60 ms.
    EXPECT_TRUE(ss.Wait(60, true));
    EXPECT_GE(TicksSince(start), 60);
}

TEST(SocketServerTest, ConnectSendReceiveCloseInOrder) {
    // The server and its sockets live in the inner block, so they are all destroyed before the
    // descriptors are counted again.
    const int fds_before = CountOpenFds();
    {
        PhysicalSocketServer ss;
        Recorder rec;
        std::unique_ptr<AsyncSocket> listener(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
        ASSERT_TRUE(listener);
        // Port 0 lets the system choose a free port. The number is known only after the bind,
        // which is why the address is read back from the socket.
        ASSERT_EQ(listener->Bind(NetAddress(kLoopback, 0)), 0);
        ASSERT_EQ(listener->Listen(5), 0);
        const NetAddress where = listener->GetLocalAddress();
        ASSERT_EQ(where.ipv4(), kLoopback);
        ASSERT_NE(where.port(), 0);
        rec.Watch(listener.get(), "listener");

        std::unique_ptr<AsyncSocket> client(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
        rec.Watch(client.get(), "client");
        std::unique_ptr<Socket> served;
        std::string got;
        // One hook serves all three sockets and tells them apart by pointer. A read event on the
        // listener means that a connection is waiting; the accepted socket is watched at once so
        // that its own events reach the log and "hello" reaches this hook.
        rec.on_read = [&](AsyncSocket* s) {
            if (s == listener.get()) {
                NetAddress from;
                served.reset(listener->Accept(&from));
                ASSERT_TRUE(served);
                EXPECT_EQ(from.ipv4(), kLoopback);
                // Accept returns the base type while the signals belong to AsyncSocket. The cast
                // relies on this server's accepted sockets being asynchronous ones.
                rec.Watch(static_cast<AsyncSocket*>(served.get()), "served");
            } else if (served && s == served.get()) {
                char buf[64];
                const int n = served->Recv(buf, sizeof(buf));
                if (n > 0) got.append(buf, n);
            } else if (s == client.get()) {
                char buf[64];
                client->Recv(buf, sizeof(buf));
            }
        };
        // A connect on a non-blocking socket returns -1 with a blocking error while it is under
        // way; that is not a failure.
        EXPECT_EQ(client->Connect(where), -1);
        EXPECT_TRUE(IsBlockingError(client->GetError()));
        EXPECT_EQ(client->GetState(), Socket::CS_CONNECTING);
        // The client's connect and the listener's accept are separate events that may come in
        // either order, so both are awaited before anything is sent.
        ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("client:connect") && served; }));
        EXPECT_EQ(client->GetState(), Socket::CS_CONNECTED);
        EXPECT_EQ(client->GetRemoteAddress(), where);
        EXPECT_EQ(client->Send("hello", 5), 5);
        ASSERT_TRUE(RunUntil(ss, [&] { return got == "hello"; }));
        served->Close();
        EXPECT_EQ(served->GetState(), Socket::CS_CLOSED);
        ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("client:close:0"); }));
        EXPECT_LT(rec.Index("listener:read"), rec.Index("served:read"));
        EXPECT_LT(rec.Index("client:connect"), rec.Index("client:close:0"));
        EXPECT_FALSE(rec.Has("client:close:10061"));
        // The close is reported once.
        ss.Wait(100, true);
        int closes = 0;
        // Searching backwards from position 0 is a prefix test, so a close with any error number
        // counts. The comparison adds 1 or 0.
        for (const auto& l : rec.log) closes += l.rfind("client:close", 0) == 0;
        EXPECT_EQ(closes, 1);
        // Sending into the closed connection fails without SIGPIPE.
        int r = 0;
        // The first send after the peer's close can still succeed, because the reset only comes
        // back in answer to it. Up to 20 tries, 5 ms apart, leave time for that.
        for (int i = 0; i < 20 && r >= 0; ++i) r = client->Send("x", 1), usleep(5000);
        EXPECT_EQ(r, -1);
        // A broken pipe and a reset both translate to this number, so it does not matter which of
        // the two the system reports.
        EXPECT_EQ(client->GetError(), WSAECONNRESET);
    }
    EXPECT_EQ(CountOpenFds(), fds_before);
}

TEST(SocketServerTest, RefusedConnectReportsCloseWithTheError) {
    PhysicalSocketServer ss;
    uint16_t port;
    {
        PlainListener gone;  // a port that nobody listens on any more
        port = gone.port;
    }
    Recorder rec;
    std::unique_ptr<AsyncSocket> client(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(client.get(), "c");
    client->Connect(NetAddress(kLoopback, port));
    ASSERT_TRUE(RunUntil(ss, [&] { return !rec.log.empty(); }));
    // Gives a stray connect, write or second close time to show up, so that the count of exactly
    // one entry means something.
    ss.Wait(50, true);
    ASSERT_EQ(rec.log.size(), 1u) << rec.log.back();
    EXPECT_EQ(rec.log[0], "c:close:" + std::to_string(WSAECONNREFUSED));
}

TEST(SocketServerTest, PeerThatSendsAndClosesIsReadToTheEndFirst) {
    PhysicalSocketServer ss;
    PlainListener listener;
    Recorder rec;
    std::unique_ptr<AsyncSocket> client(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(client.get(), "c");
    client->Connect(NetAddress(kLoopback, listener.port));
    // The system completes the handshake by itself, so the peer can be accepted before the server
    // under test has been pumped at all.
    const int peer = listener.Accept();
    // At no more than 1000 bytes a read, this takes at least 200 read events before the close may
    // be reported.
    const std::string payload(200000, 'p');
    // Sending needs its own thread: the payload may not fit into the socket buffers, and the send
    // then waits for reads that happen only while this thread pumps. A send can take just part of
    // the data, so off moves on by what was accepted.
    std::thread sender([&] {
        size_t off = 0;
        while (off < payload.size()) {
            const ssize_t n = send(peer, payload.data() + off, payload.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        close(peer);
    });
    std::string got;
    size_t got_at_close = 0;
    int last_error = 0;
    // Small reads, one per event: the close must wait for all of them.
    rec.on_read = [&](AsyncSocket* s) {
        char buf[1000];
        const int n = s->Recv(buf, sizeof(buf));
        if (n > 0) got.append(buf, n);
        else last_error = s->GetError();
    };
    client->CloseEvent.connect(&rec, &Recorder::OnClose);
    struct AtClose : sigslot::has_slots {
        std::function<void()> f;
        void On(AsyncSocket*, int) { f(); }
    } at_close;
    // The size is taken inside the close slot. A check after the wait could not tell bytes read
    // before the close from bytes read after it.
    at_close.f = [&] { got_at_close = got.size(); };
    client->CloseEvent.connect(&at_close, &AtClose::On);
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("c:close:0"); }, 10000));
    sender.join();
    EXPECT_EQ(got_at_close, payload.size());
    EXPECT_EQ(got, payload);
    // At the end Recv says "would block", not 0.
    char b;
    EXPECT_EQ(client->Recv(&b, 1), -1);
    EXPECT_EQ(client->GetError(), WSAEWOULDBLOCK);
    (void)last_error;
}

TEST(SocketServerTest, ClosingInReadEventDropsTheRestOfTheBatch) {
    PhysicalSocketServer ss;
    PlainListener listener;
    Recorder rec;
    std::unique_ptr<AsyncSocket> client(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(client.get(), "c");
    client->Connect(NetAddress(kLoopback, listener.port));
    const int peer = listener.Accept();
    // Readable, writable and closed by the peer at once: the first pass
    // reports only the connect, the next one all three.
    send(peer, "data", 4, MSG_NOSIGNAL);
    close(peer);
    // Leaves the data and the end time to arrive, so the single Wait below finds everything ready
    // together.
    usleep(20000);
    rec.on_read = [&](AsyncSocket* s) { s->Close(); };
    ss.Wait(100, true);
    // Comparing the whole log also proves the absence of "c:write" and "c:close:0", which were due
    // after the read.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"c:connect", "c:read"}));
}

TEST(SocketServerTest, SlotDeletingAnotherSocketOfTheBatchIsSafe) {
    PhysicalSocketServer ss;
    PlainListener listener;
    Recorder rec;
    std::unique_ptr<AsyncSocket> a(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    std::unique_ptr<AsyncSocket> b(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(a.get(), "a");
    rec.Watch(b.get(), "b");
    a->Connect(NetAddress(kLoopback, listener.port));
    const int pa = listener.Accept();
    b->Connect(NetAddress(kLoopback, listener.port));
    const int pb = listener.Accept();
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("a:connect") && rec.Has("b:connect"); }));
    ss.Wait(50, true);  // the write events
    send(pa, "1", 1, MSG_NOSIGNAL);
    send(pb, "2", 1, MSG_NOSIGNAL);
    // Both bytes have to be there before Wait starts. Only then do the two sockets fall into one
    // batch, with the second still pending when the first one's slot deletes it.
    usleep(20000);
    int reads = 0;
    rec.on_read = [&](AsyncSocket* s) {
        ++reads;
        // Delete the other one, which is further along in the same batch
        // (under the sanitizer a touch of it would show).
        if (s == a.get()) b.reset();
        else a.reset();
    };
    ss.Wait(100, true);
    // Two sockets were ready but only one may report: the deleted one must stay silent. Which of
    // them comes first is left open, and the code below copes with either.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(!a || !b);

    // A socket that deletes itself in its own ReadEvent, with write and close
    // of the same batch still to come.
    std::unique_ptr<AsyncSocket>& left = a ? a : b;
    // The survivor depends on the order of the batch, so its peer is picked to match.
    const int peer = a ? pa : pb;
    rec.on_read = [&](AsyncSocket*) { left.reset(); };
    ASSERT_TRUE(RunUntil(ss, [&] { return true; }));
    char drain[8];
    // The survivor's first byte was announced but not read. Taking it now leaves only the new byte
    // and the close for the next batch.
    left->Recv(drain, sizeof(drain));
    send(peer, "3", 1, MSG_NOSIGNAL);
    close(peer);
    usleep(20000);
    ss.Wait(100, true);
    EXPECT_EQ(left, nullptr);
    // The survivor's peer was closed above, so this closes the other descriptor; each is closed
    // exactly once.
    close(pa == peer ? pb : pa);
}

TEST(SocketServerTest, SocketDeletedByItsCloseSlotDoesNotHideTheNextOne) {
    PhysicalSocketServer ss;
    PlainListener listener;
    Recorder rec;
    std::unique_ptr<AsyncSocket> a(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    std::unique_ptr<AsyncSocket> b(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(a.get(), "a");
    rec.Watch(b.get(), "b");
    a->Connect(NetAddress(kLoopback, listener.port));
    const int pa = listener.Accept();
    b->Connect(NetAddress(kLoopback, listener.port));
    const int pb = listener.Accept();
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("a:connect") && rec.Has("b:connect"); }));
    ss.Wait(50, true);
    // Data and then the close: the close waits until the data is read.
    send(pa, "x", 1, MSG_NOSIGNAL);
    close(pa);
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("a:read"); }));
    // One more pass gives a premature close the chance to show before the log is checked for it.
    ss.Wait(50, true);
    ASSERT_FALSE(rec.Has("a:close:0"));
    struct Deleter : sigslot::has_slots {
        std::unique_ptr<AsyncSocket>* victim;
        // Destroys the socket while its own CloseEvent is being emitted, so it disappears in the
        // middle of the server's pass.
        void On(AsyncSocket*, int) { victim->reset(); }
    } deleter;
    deleter.victim = &a;
    a->CloseEvent.connect(&deleter, &Deleter::On);
    char buf[8];
    ASSERT_EQ(a->Recv(buf, sizeof(buf)), 1);  // drained: the close comes on the next pass
    rec.on_read = [&](AsyncSocket* s) {
        // The wake makes b's read event end the Wait. Without it the wait would run its full time
        // even when b is served, and the elapsed time would prove nothing.
        if (s == b.get()) ss.Wake();
    };
    // The 50 ms delay lets the close of a be handled first, so b becomes readable within the same
    // Wait, after a is gone.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(pb, "b", 1, MSG_NOSIGNAL);
    });
    const uint32_t start = TickNow();
    ss.Wait(3000, true);
    late.join();
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(rec.Has("b:read"));
    // If b is still served, the wait ends after about 50 ms; if it is overlooked, only after 3000.
    // The limit of 1500 lies clearly between.
    EXPECT_LT(TicksSince(start), 1500);
    close(pb);
}

TEST(SocketServerTest, UnresolvableNameFailsInsteadOfConnectingToAnyAddress) {
    // Every name now resolves to an empty list, without a real lookup. The previous resolver is
    // restored at the end for the tests that follow.
    HostResolver previous = SetHostResolver([](const std::string&) { return std::vector<uint32_t>(); });
    PhysicalSocketServer ss;
    // A listener on the same port as the request: 0.0.0.0 would reach it.
    std::unique_ptr<AsyncSocket> listener(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    listener->Bind(NetAddress(kLoopback, 0));
    listener->Listen(5);
    const uint16_t port = listener->GetLocalAddress().port();
    std::unique_ptr<AsyncSocket> client(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    EXPECT_EQ(client->Connect(NetAddress("nowhere.invalid", port, false)), -1);
    EXPECT_EQ(client->GetError(), WSAHOST_NOT_FOUND);
    ss.Wait(50, true);
    NetAddress from;
    // A null result means that no connection arrived. If there were one, the pointer would own it
    // and the check below would fail.
    std::unique_ptr<Socket> nobody(listener->Accept(&from));
    EXPECT_EQ(nobody, nullptr);
    SetHostResolver(previous);
}

TEST(SocketServerTest, ProcessIoFalseIgnoresSockets) {
    PhysicalSocketServer ss;
    Recorder rec;
    std::unique_ptr<AsyncSocket> listener(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    listener->Bind(NetAddress(kLoopback, 0));
    listener->Listen(5);
    rec.Watch(listener.get(), "l");
    const int peer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa;
    listener->GetLocalAddress().FillSockaddr(&sa);
    // A plain connect returns once the system has queued the connection, so the listener is
    // already readable when the Wait below starts.
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    const uint32_t start = TickNow();
    EXPECT_TRUE(ss.Wait(80, false));
    // The full 80 ms must pass: the ready listener may neither signal nor cut the wait short.
    EXPECT_GE(TicksSince(start), 80);
    EXPECT_TRUE(rec.log.empty());
    // Nothing was lost meanwhile; the queued connection is reported as soon as sockets are
    // processed again.
    ss.Wait(50, true);
    EXPECT_TRUE(rec.Has("l:read"));
    close(peer);
}

TEST(SocketServerTest, SilentOrClosedPeersNeverSpin) {
    PhysicalSocketServer ss;
    PlainListener listener;
    Recorder rec;
    // One silent peer, one that sent data nobody reads and closed, one that
    // closed and whose close was reported but whose socket stays open.
    std::unique_ptr<AsyncSocket> silent(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    std::unique_ptr<AsyncSocket> unread(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    std::unique_ptr<AsyncSocket> closed(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
    rec.Watch(silent.get(), "s");
    rec.Watch(unread.get(), "u");
    rec.Watch(closed.get(), "c");
    silent->Connect(NetAddress(kLoopback, listener.port));
    const int ps = listener.Accept();
    unread->Connect(NetAddress(kLoopback, listener.port));
    const int pu = listener.Accept();
    closed->Connect(NetAddress(kLoopback, listener.port));
    const int pc = listener.Accept();
    send(pu, "unread", 6, MSG_NOSIGNAL);
    close(pu);
    close(pc);
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("c:close:0") && rec.Has("u:read"); }));
    // Measured only after the one-time events have been delivered, so their cost does not count.
    const double cpu_before = ThreadCpuMs();
    const uint32_t start = TickNow();
    while (TicksSince(start) < 300) ss.Wait(300, true);
    // If a closed or unread socket kept ending the poll at once, the loop would burn close to the
    // full 300 ms. Real sleeping stays far below 60.
    EXPECT_LT(ThreadCpuMs() - cpu_before, 60.0);
    EXPECT_FALSE(rec.Has("u:close:0"));  // its data is still unread
    char buf[16];
    // Taking the 6 bytes of "unread" removes what held the close back, so it can be reported next.
    EXPECT_EQ(unread->Recv(buf, sizeof(buf)), 6);
    ASSERT_TRUE(RunUntil(ss, [&] { return rec.Has("u:close:0"); }));
    close(ps);
}

TEST(SocketServerTest, DatagramsOnLoopback) {
    PhysicalSocketServer ss;
    Recorder rec;
    std::unique_ptr<AsyncSocket> a(ss.CreateAsyncSocket(SOCK_TYPE_DGRAM));
    std::unique_ptr<AsyncSocket> b(ss.CreateAsyncSocket(SOCK_TYPE_DGRAM));
    ASSERT_EQ(a->Bind(NetAddress(kLoopback, 0)), 0);
    ASSERT_EQ(b->Bind(NetAddress(kLoopback, 0)), 0);
    rec.Watch(b.get(), "b");
    std::string got;
    NetAddress from;
    rec.on_read = [&](AsyncSocket* s) {
        char buf[32];
        const int n = s->RecvFrom(buf, sizeof(buf), &from);
        // A datagram arrives whole, so the text is replaced and not appended as it is with the
        // stream sockets.
        if (n > 0) got.assign(buf, n);
    };
    EXPECT_EQ(a->SendTo("dgram", 5, b->GetLocalAddress()), 5);
    ASSERT_TRUE(RunUntil(ss, [&] { return !got.empty(); }));
    EXPECT_EQ(got, "dgram");
    EXPECT_EQ(from, a->GetLocalAddress());
}

// With loopback down in a private network namespace the connect fails at once.
TEST(SocketServerTest, ImmediateConnectFailureInAnEmptyNamespace) {
    // The namespace is changed in a child process so that the other tests keep their loopback. The
    // child reports by exit code: 0 for the expected error, 1 if the connect did not return -1, 2
    // for another error, 77 if no namespace could be made. It leaves through _exit, which skips
    // the exit handlers inherited from the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        PhysicalSocketServer ss;
        std::unique_ptr<AsyncSocket> s(ss.CreateAsyncSocket(SOCK_TYPE_STREAM));
        if (s->Connect(NetAddress(kLoopback, 9)) != -1) _exit(1);
        _exit(s->GetError() == WSAENETUNREACH ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const char* ci = std::getenv("CI");
    // A missing namespace is a skip on an ordinary machine. With CI set to "true" it is not
    // excused: the 77 falls through to the last check and fails there.
    if (WEXITSTATUS(status) == 77 && !(ci && std::string(ci) == "true")) GTEST_SKIP() << "no network namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SocketServerTest, ErrnoBecomesWinsockNumbers) {
    // EPIPE and ECONNRESET share 10054, so callers see a broken connection as one error, and 0
    // stays 0.
    struct {
        int e, wsa;
    } cases[] = {{EAGAIN, 10035},       {EINPROGRESS, 10036}, {EACCES, 10013},   {ECONNREFUSED, 10061},
                 {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065}, {ENOTCONN, 10057}, {ECONNRESET, 10054},
                 {ETIMEDOUT, 10060},    {EMSGSIZE, 10040},    {EPIPE, 10054},    {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(TranslateSocketErrno(c.e), c.wsa) << c.e;
}
