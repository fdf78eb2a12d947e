/*
 * Tests message queues and the threads that serve them. Post queues a message for a handler, Get
 * takes it out and Dispatch runs the handler; Send also waits until the target has handled the
 * message or dropped it. Ownership of the payload runs through the cases: a handler that receives
 * one deletes it, and a queue deletes those of messages it discards. Counted::live tracks this for
 * the whole process, so a payload leaked by one test would also upset the counts in later ones.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/time.h"
#include "base/worker_queue.h"
#include "base/worker_thread.h"
#include "platform/tick.h"
#include "tests/base/loopback.h"

using namespace netbase;

namespace {

// A payload that counts the live ones.
struct Counted : MessageData {
    // Atomic because payloads are often created on one thread and deleted on another.
    static std::atomic<int> live;
    int value;
    explicit Counted(int v = 0) : value(v) { ++live; }
    ~Counted() override { --live; }
};
std::atomic<int> Counted::live{0};

// Records the ids it gets (with the thread they ran on) and owns the payloads.
struct Recorder : MessageHandler {
    void OnMessage(Message* msg) override {
        // Holds the payload until the function ends, so on_message can still use it. It also means
        // that an id can be seen in Ids() before its payload is gone.
        std::unique_ptr<MessageData> data(msg->pdata);
        {
            // Released before on_message runs. That callback may lead to another message for this
            // same recorder on the same thread, as chain_a does, and locking the mutex again would
            // hang.
            std::lock_guard<std::mutex> lock(mutex);
            ids.push_back(msg->message_id);
            threads.push_back(Thread::Current());
            stamps.push_back(msg->ts_sensitive);
        }
        if (on_message) on_message(msg);
    }
    // Returns a copy made under the lock, so a test can poll while a worker still appends.
    std::vector<uint32_t> Ids() {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }
    std::mutex mutex;
    std::vector<uint32_t> ids;
    std::vector<Thread*> threads;
    std::vector<uint32_t> stamps;
    // Not covered by the mutex, so it has to be set before the first message is posted.
    std::function<void(Message*)> on_message;
};

// Polls every millisecond and returns false once the time is up, so a message that never comes
// fails the test instead of hanging it. The condition is tested before the deadline and so runs at
// least once.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Dispatches whatever is due on a queue nobody else pumps.
void Drain(MessageQueue& q) {
    Message msg;
    while (q.Get(&msg, 0)) q.Dispatch(&msg);
}

}  // namespace

TEST(MessageQueueTest, GetWithNothingQueuedReturnsFalse) {
    MessageQueue q;
    Message msg;
    const uint32_t start = TickNow();
    EXPECT_FALSE(q.Get(&msg, 0));
    // A timeout of 0 must not wait; -1 below stands for an empty queue, in contrast to 0 for a
    // message already due.
    EXPECT_LT(TicksSince(start), 500);
    EXPECT_EQ(q.TimeToNextMessage(), -1);
}

TEST(MessageQueueTest, PostOrderAndDelayZeroJoinsTheEnd) {
    MessageQueue q;
    Recorder r;
    q.Post(&r, 1);
    // Posted second but handled last: when the queue is drained, plain posts come ahead of a
    // message with zero delay.
    q.PostDelayed(0, &r, 3);
    q.Post(&r, 2);
    EXPECT_EQ(q.TimeToNextMessage(), 0);
    Drain(q);
    EXPECT_EQ(r.Ids(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(MessageQueueTest, TimeSensitivePostIsStamped) {
    MessageQueue q;
    Recorder r;
    const uint32_t before = TickNow();
    q.Post(&r, 1, nullptr, true);
    q.Post(&r, 2);
    Drain(q);
    ASSERT_EQ(r.stamps.size(), 2u);
    // The stamp is not the time of posting but lies at least 150 ticks after it. Without the flag
    // it is 0.
    EXPECT_GE(TickDiff(r.stamps[0], before), 150);
    EXPECT_EQ(r.stamps[1], 0u);
}

TEST(MessageQueueTest, ClearDeletesPayloadsAndKeepsTheRestInOrder) {
    MessageQueue q;
    Recorder a, b;
    q.Post(&a, 5, new Counted);
    q.Post(&b, 5, new Counted);
    q.Post(&a, 6, new Counted);
    q.PostDelayed(10000, &a, 5, new Counted);
    q.PostDelayed(10000, &a, 7, new Counted);
    EXPECT_EQ(Counted::live, 5);
    // Matches on handler and id together, in the delayed messages too: two of a's go, while b's
    // message with the same id stays.
    q.Clear(&a, 5);
    EXPECT_EQ(Counted::live, 3);
    Drain(q);
    EXPECT_EQ(b.Ids(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(a.Ids(), (std::vector<uint32_t>{6}));
    EXPECT_EQ(Counted::live, 1);  // the delayed id 7
    EXPECT_GT(q.TimeToNextMessage(), 5000);

    Message peeked;
    q.Post(&a, 8, new Counted);
    // Peek does not take the message out, so the second call returns the same payload. The pointer
    // stays with the queue and must not be used after the Clear below.
    ASSERT_TRUE(q.Peek(&peeked, 0));
    EXPECT_EQ(peeked.message_id, 8u);
    Message again;
    ASSERT_TRUE(q.Peek(&again, 0));
    EXPECT_EQ(again.pdata, peeked.pdata);
    q.Clear(nullptr, kMessageIdAny);  // the kept peeked message too
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(q.TimeToNextMessage(), -1);
    EXPECT_FALSE(q.Get(&again, 0));
}

TEST(MessageQueueTest, DisposeIdIsNeverDispatched) {
    MessageQueue q;
    Recorder r;
    // This id makes the queue delete the payload itself, without calling the handler.
    q.Post(&r, kMessageIdDispose, new Counted);
    q.Post(&r, 1);
    Drain(q);
    EXPECT_EQ(r.Ids(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Counted::live, 0);
}

TEST(MessageQueueTest, PostToAStoppingQueueDeletesThePayload) {
    MessageQueue q;
    Recorder r;
    // From here a post deletes its payload at once instead of queuing it, until ClearStop makes
    // the queue accept messages again.
    q.Quit();
    q.Post(&r, 1, new Counted);
    q.PostDelayed(5, &r, 2, new Counted);
    EXPECT_EQ(Counted::live, 0);
    Message msg;
    EXPECT_FALSE(q.Get(&msg, 0));
    q.ClearStop();
    q.Post(&r, 3, new Counted);
    Drain(q);
    EXPECT_EQ(r.Ids(), (std::vector<uint32_t>{3}));
}

TEST(MessageQueueTest, DestroyedHandlerLeavesEveryQueue) {
    MessageQueue q1, q2;
    Thread idle;  // never started
    Recorder keep;
    auto doomed = std::make_unique<Recorder>();
    q1.Post(doomed.get(), 1, new Counted);
    q1.Post(&keep, 2, new Counted);
    q2.PostDelayed(50, doomed.get(), 3, new Counted);
    // A thread that was never started still queues posts, which is why four payloads are alive.
    idle.Post(doomed.get(), 4, new Counted);
    EXPECT_EQ(Counted::live, 4);
    // Destroying the handler removes its messages from all three queues and deletes their
    // payloads, leaving the one for keep.
    doomed.reset();
    EXPECT_EQ(Counted::live, 1);
    // Outlasts the 50 ms delay, so a message left behind in q2 would now be due and call a
    // destroyed handler.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Drain(q1);
    Drain(q2);
    EXPECT_EQ(keep.Ids(), (std::vector<uint32_t>{2}));
    EXPECT_EQ(idle.TimeToNextMessage(), -1);
}

TEST(MessageQueueTest, DelayedMessagesAcrossTheTickWrap) {
    // The clock stands 100 ms before its wrap; the delays end on both sides.
    SetTickOffsetForTest(0u - platform::GetTickCount() - 100);
    MessageQueue q;
    Recorder r;
    std::vector<uint32_t> posted;
    const uint32_t start = TickNow();
    // Posted out of order on purpose. With the wrap 100 ms away, the 50 ms message is due just
    // below 2^32 and the others at about 50 and 150 after it. Compared as plain numbers, the 50 ms
    // one would look latest.
    q.PostDelayed(250, &r, 250);
    q.PostDelayed(50, &r, 50);
    q.PostDelayed(150, &r, 150);
    std::vector<int32_t> elapsed;
    r.on_message = [&](Message*) { elapsed.push_back(TicksSince(start)); };
    Message msg;
    // Due later than the wrap: nothing comes early.
    EXPECT_FALSE(q.Get(&msg, 20));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.Get(&msg, 2000));
        q.Dispatch(&msg);
    }
    // Put back before the assertion that follows, since that may leave the test early and the
    // shifted clock would reach later tests.
    SetTickOffsetForTest(0);
    EXPECT_EQ(r.Ids(), (std::vector<uint32_t>{50, 150, 250}));
    ASSERT_EQ(elapsed.size(), 3u);
    EXPECT_GE(elapsed[0], 50);
    EXPECT_GE(elapsed[1], 150);
    EXPECT_GE(elapsed[2], 250);
    EXPECT_LT(elapsed[2], 2000);
}

TEST(ThreadTest, PostedMessagesRunInOrderOnTheThread) {
    Thread t;
    t.SetName("test-worker");
    ASSERT_TRUE(t.Start());
    Recorder r;
    for (uint32_t i = 0; i < 100; ++i) t.Post(&r, i, new Counted);
    ASSERT_TRUE(WaitFor([&] { return r.Ids().size() == 100; }));
    // The last payload may still be alive when the hundredth id shows up. After Stop the worker is
    // done, so the count is final and r.threads can be read without the lock.
    t.Stop();
    const auto ids = r.Ids();
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(ids[i], i);
    for (Thread* on : r.threads) EXPECT_EQ(on, &t);
    EXPECT_EQ(Counted::live, 0);
}

TEST(ThreadTest, SendRunsOnTheTargetAndWaits) {
    Thread t;
    ASSERT_TRUE(t.Start());
    Recorder r;
    std::atomic<bool> finished{false};
    r.on_message = [&](Message*) {
        // Gives a Send that does not wait the time to return first and find the flag still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    };
    t.Send(&r, 7, new Counted);
    EXPECT_TRUE(finished);
    ASSERT_EQ(r.threads.size(), 1u);
    EXPECT_EQ(r.threads[0], &t);
    EXPECT_EQ(Counted::live, 0);

    Thread* self = Thread::Current();
    ASSERT_NE(self, nullptr);  // the initialising thread has one
    Recorder here;
    self->Send(&here, 1);  // to itself: runs at once
    EXPECT_EQ(here.Ids(), (std::vector<uint32_t>{1}));
    t.Stop();
}

TEST(ThreadTest, MutualSendsDoNotDeadlock) {
    Thread a, b;
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    Recorder on_a, on_b, leaf;
    std::atomic<int> rounds{0};
    // Each side, when asked, sends to the other one.
    on_a.on_message = [&](Message*) {
        // Both threads can be inside a Send to each other at the same moment. This ends only
        // because a waiting sender goes on serving the sends that reach its own thread.
        b.Send(&leaf, 1);
        ++rounds;
    };
    on_b.on_message = [&](Message*) {
        a.Send(&leaf, 2);
        ++rounds;
    };
    for (int i = 0; i < 200; ++i) {
        a.Post(&on_a);
        b.Post(&on_b);
    }
    EXPECT_TRUE(WaitFor([&] { return rounds == 400; }, 20000)) << rounds;
    // A chain: main -> a -> b -> a.
    Recorder chain_a, chain_b;
    chain_a.on_message = [&](Message* m) {
        // The id check ends the chain: message 3 arrives at this same handler and without the
        // check would start another round.
        if (m->message_id == 1) b.Send(&chain_b, 2);
    };
    chain_b.on_message = [&](Message*) { a.Send(&chain_a, 3); };
    a.Send(&chain_a, 1);
    EXPECT_EQ(chain_a.Ids(), (std::vector<uint32_t>{1, 3}));
    a.Stop();
    b.Stop();
}

TEST(ThreadTest, SendToAStoppedOrUnstartedThreadReturnsAtOnce) {
    Recorder r;
    Thread never;
    const uint32_t start = TickNow();
    // No thread will ever serve this, so Send returns without calling the handler and the payload
    // is deleted.
    never.Send(&r, 1, new Counted);
    Thread stopped;
    ASSERT_TRUE(stopped.Start());
    stopped.Stop();
    EXPECT_FALSE(stopped.started());
    stopped.Send(&r, 2, new Counted);
    stopped.Post(&r, 3, new Counted);
    EXPECT_LT(TicksSince(start), 1000);
    EXPECT_TRUE(r.Ids().empty());
    EXPECT_EQ(Counted::live, 0);
}

TEST(ThreadTest, ClearReleasesPendingSendsAndDeletesTheirPayloads) {
    Thread t;
    ASSERT_TRUE(t.Start());
    Recorder blocker, target;
    std::mutex m;
    std::condition_variable cv;
    // Both flags are guarded by m. The blocker keeps the worker occupied, so that the send further
    // down stays queued.
    bool release = false, busy = false;
    blocker.on_message = [&](Message*) {
        std::unique_lock<std::mutex> lock(m);
        busy = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    t.Post(&blocker, 1);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return busy; });
    }
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        t.Send(&target, 9, new Counted);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return Counted::live == 1; }));
    // A live payload shows only that the sender has built it, just before the call. The pause
    // gives Send time to queue the message, which Clear needs to find.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned);
    // Called from outside both threads: it drops the message, deletes its payload and wakes the
    // sender, whose handler never runs.
    t.Clear(&target, 9);
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(Counted::live, 0);
    {
        // Setting the flag under the lock keeps the blocker from missing the wake-up between its
        // test and its wait.
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    t.Stop();
    EXPECT_TRUE(target.Ids().empty());
}

TEST(ThreadTest, SendersWaitingOnAThreadThatStopsAreReleased) {
    Thread t;
    ASSERT_TRUE(t.Start());
    Recorder blocker, target;
    std::atomic<bool> in_blocker{false};
    blocker.on_message = [&](Message*) {
        in_blocker = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    t.Post(&blocker, 1);
    ASSERT_TRUE(WaitFor([&] { return in_blocker.load(); }));
    std::thread stopper([&] {
        // Quit comes about 30 ms into the blocker's 100 ms, so the send is normally queued by then
        // and the worker leaves without serving it. The test hangs here if such a sender is not
        // let go.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        t.Quit();
    });
    t.Send(&target, 2, new Counted);  // queued while the thread is busy, then it stops
    stopper.join();
    t.Stop();
    EXPECT_EQ(Counted::live, 0);
}

TEST(ThreadTest, AutoThreadWrapsAThreadWithout) {
    std::thread plain([] {
        EXPECT_EQ(Thread::Current(), nullptr);
        {
            // The wrapper makes Thread::Current() return it for this scope only; afterwards the
            // result is null again.
            AutoThread wrap;
            EXPECT_EQ(Thread::Current(), &wrap);
            EXPECT_TRUE(wrap.IsCurrent());
            // A thread without its own Thread can send too.
            Thread t;
            ASSERT_TRUE(t.Start());
            Recorder r;
            t.Send(&r, 1);
            EXPECT_EQ(r.Ids().size(), 1u);
            t.Stop();
        }
        EXPECT_EQ(Thread::Current(), nullptr);
        Thread t;
        ASSERT_TRUE(t.Start());
        Recorder r;
        t.Send(&r, 2);  // makes a temporary wrapper
        EXPECT_EQ(r.Ids().size(), 1u);
        EXPECT_EQ(Thread::Current(), nullptr);
    });
    plain.join();
}

TEST(ThreadTest, ManyThreadsPostAndSendAtOnce) {
    Thread target;
    ASSERT_TRUE(target.Start());
    Recorder r;
    std::vector<std::thread> senders;
    for (int s = 0; s < 6; ++s) {
        // The index is captured by value because the loop changes it while the threads run.
        senders.emplace_back([&, s] {
            for (int i = 0; i < 50; ++i) {
                // Even rounds post and odd rounds send, 25 of each per thread, so 6 * 50 gives the
                // 300 ids expected.
                if (i % 2)
                    target.Send(&r, static_cast<uint32_t>(s), new Counted);
                else
                    target.Post(&r, static_cast<uint32_t>(s), new Counted);
            }
        });
    }
    for (auto& t : senders) t.join();
    // Joining the senders does not cover their posts, which may still be queued.
    ASSERT_TRUE(WaitFor([&] { return r.Ids().size() == 300; }));
    target.Stop();
    EXPECT_EQ(Counted::live, 0);
}

TEST(ThreadTest, ShutdownJoinsNetworkThreadsBeforeTheRegistryGoes) {
    auto worker = std::make_unique<Thread>();
    ASSERT_TRUE(worker->Start());
    Recorder r;
    worker->Post(&r, 1);
    ASSERT_TRUE(WaitFor([&] { return r.Ids().size() == 1; }));
    MessageQueueRegistry::Shutdown();
    EXPECT_FALSE(worker->started());
    EXPECT_TRUE(worker->IsStopping());
    // The Thread object outlives the shutdown, stopped but usable, and must still take posts and
    // its own destruction below.
    worker->Post(&r, 2, new Counted);  // nobody serves it: deleted at once
    EXPECT_EQ(Counted::live, 0);
    worker.reset();
}

// A network thread that waits in a send to the thread shutting down (which
// never serves its queue meanwhile) is let go, so the join ends.
TEST(ThreadTest, ShutdownReleasesAThreadSendingToTheShuttingDownThread) {
    Thread* self = Thread::Current();
    ASSERT_NE(self, nullptr);
    Thread worker;
    ASSERT_TRUE(worker.Start());
    Recorder on_worker, on_self;
    std::atomic<bool> sending{false};
    on_worker.on_message = [&](Message*) {
        sending = true;
        self->Send(&on_self, 1, new Counted);
    };
    worker.Post(&on_worker);
    ASSERT_TRUE(WaitFor([&] { return sending.load(); }));
    // The flag is set before the call to Send, so this pause lets the worker get into its wait
    // before the shutdown begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t start = TickNow();
    MessageQueueRegistry::Shutdown();
    EXPECT_LT(TicksSince(start), 2000);
    EXPECT_FALSE(worker.started());
    EXPECT_TRUE(on_self.Ids().empty());
    EXPECT_EQ(Counted::live, 0);
}

// A network thread nobody stops (like the download manager's) is stopped and
// joined at exit before the registries go; the process ends cleanly.
TEST(ThreadTest, ExitWithAThreadStillRunning) {
    // A child process is used because the case needs a real exit. Only the forking thread exists
    // in the child, so the worker has to be created there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* worker = new Thread();  // never deleted, as at the real exit
        // Leaves without running static destructors, with a status that differs from the success
        // expected below.
        if (!worker->Start()) _exit(3);
        auto* busy = new Recorder();  // like the thread's owner, never destroyed
        // The delays run from 0 to 6 ms, so messages can still fall due while the process is
        // exiting.
        for (int i = 0; i < 1000; ++i) worker->PostDelayed(i % 7, busy, static_cast<uint32_t>(i), new Counted);
        std::exit(0);  // runs the static destructors
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t done = 0;
    // Waits without blocking, so a child that hangs at exit is noticed after 20 seconds.
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(child, SIGKILL);
        // Collects the killed child, which would otherwise remain as a zombie.
        waitpid(child, &status, 0);
        FAIL() << "the process did not end";
    }
    // False when a signal ended the child, so a crash during exit is caught here before the status
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadTest, ThreadsLeaveNoDescriptorsBehind) {
    auto count = orvo_test::CountOpenFds;
    const int before = count();
    // Repeated so that a leak grows with each round. The queue is destroyed with its message still
    // pending, which must not keep a descriptor open either.
    for (int i = 0; i < 5; ++i) {
        Thread t;
        ASSERT_TRUE(t.Start());
        Recorder r;
        t.Send(&r, 1);
        MessageQueue q;
        q.Post(&r, 2);
    }
    EXPECT_EQ(count(), before);
}
