/*
 * Exercises the signals and slots of base/sigslot.h: order of delivery, repeated connections, and
 * connections or objects that vanish while a signal is emitting. The single-threaded tests connect
 * counting receivers, emit, and compare the call count or a shared text log with what the
 * surviving connections should give. The later tests run emission, disconnection and destruction
 * on several threads at once. Several of them show a mistake only as a bad memory access or a data
 * race, so they prove most when built with a sanitizer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/sigslot.h"

using namespace sigslot;

namespace {

// Records every call in a shared log, tagged with its receiver's name.
struct Recorder : has_slots {
    // The log is borrowed and must outlive the calls. With a null log the calls are only counted.
    explicit Recorder(std::string n, std::string* log = nullptr) : name(std::move(n)), log(log) {}
    void On0() { note(""); }
    void On1(int a) { note(std::to_string(a)); }
    void On2(int a, const std::string& b) { note(std::to_string(a) + b); }
    void On3(int a, int b, int c) { note(std::to_string(a + b + c)); }
    // Entries join up without spaces, so the log shows both who was called and in what order:
    // receiver "b" given 7 and "x" adds "b7x;".
    void note(const std::string& what) {
        ++calls;
        if (log) *log += name + what + ";";
    }
    std::string name;
    std::string* log;
    int calls = 0;
};

}  // namespace

TEST(SigslotTest, EmitWithoutConnectionsDoesNothing) {
    signal0<> s0;
    signal3<int, int, int> s3;
    s0();
    s3.emit(1, 2, 3);
    EXPECT_TRUE(s3.is_empty());
}

TEST(SigslotTest, DeliversInConnectionOrderWithArguments) {
    std::string log;
    Recorder a("a", &log), b("b", &log);
    signal2<int, const std::string&> s;
    // b is connected before a, so the expected "b7x;a7x;" can come only from the order of
    // connection, not from the order of names or declarations.
    s.connect(&b, &Recorder::On2);
    s.connect(&a, &Recorder::On2);
    s(7, "x");
    EXPECT_EQ(log, "b7x;a7x;");
    signal3<int, int, int> s3;
    s3.connect(&a, &Recorder::On3);
    // On3 logs the sum, 1 + 2 + 3, hence "a6;".
    s3.emit(1, 2, 3);
    EXPECT_EQ(log, "b7x;a7x;a6;");
}

TEST(SigslotTest, SlotsInBaseClassesConnect) {
    struct Derived : Recorder {
        Derived() : Recorder("d") {}
    } d;
    signal1<int> s;
    // The object is a Derived but the slot is a member of Recorder, so connect has to accept a
    // slot inherited from a base class.
    s.connect(&d, &Recorder::On1);
    s(1);
    EXPECT_EQ(d.calls, 1);
}

TEST(SigslotTest, DoubleConnectionNeverDangles) {
    signal1<int> s;
    // Held by pointer so that the receiver can be destroyed in mid-test while the signal lives on.
    auto r = std::make_unique<Recorder>("r");
    s.connect(r.get(), &Recorder::On1);
    s.connect(r.get(), &Recorder::On1);
    s(1);
    EXPECT_EQ(r->calls, 2);
    s.disconnect(r.get());  // one connection goes, one stays
    s(1);
    EXPECT_EQ(r->calls, 3);
    r.reset();  // must take the remaining connection with it
    EXPECT_TRUE(s.is_empty());
    s(1);  // under the sanitizer a dangling call would show here
}

TEST(SigslotTest, DisconnectRemovesOnlyTheFirstConnectionOfThatReceiver) {
    std::string log;
    Recorder a("a", &log), b("b", &log);
    signal0<> s;
    s.connect(&a, &Recorder::On0);
    s.connect(&b, &Recorder::On0);
    s.connect(&a, &Recorder::On0);
    // The connections are a, b, a. Dropping the first leaves b, a and the log "b;a;"; dropping the
    // last would have given "a;b;".
    s.disconnect(&a);
    s();
    EXPECT_EQ(log, "b;a;");
    s.disconnect_all();
    s();
    EXPECT_EQ(log, "b;a;");
}

TEST(SigslotTest, SlotMayChangeConnectionsDuringEmit) {
    struct Mutator : has_slots {
        signal0<>* sig = nullptr;
        has_slots* victim = nullptr;
        // Points at the test's own unique_ptr, so the slot can destroy a receiver that the running
        // emission has not reached yet.
        std::unique_ptr<Recorder>* owned = nullptr;
        int calls = 0;
        void DisconnectSelf() { ++calls; sig->disconnect(this); }
        void DisconnectVictim() { ++calls; sig->disconnect(victim); }
        void DeleteVictim() { ++calls; owned->reset(); }
    };
    std::string log;
    signal0<> s;
    Mutator m;
    m.sig = &s;
    Recorder a("a", &log), b("b", &log);

    // Its own connection: the rest of the emission goes on.
    s.connect(&m, &Mutator::DisconnectSelf);
    s.connect(&a, &Recorder::On0);
    s();
    s();
    // Two emissions, but m removed itself in the first, so it counts one call while a logs both.
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(log, "a;a;");
    // Empties the signal, since a is still connected and would log extra entries in the next
    // scenario.
    s.disconnect_all();

    // The next connection: it is not called.
    log.clear();
    m.victim = &b;
    s.connect(&m, &Mutator::DisconnectVictim);
    s.connect(&b, &Recorder::On0);
    s.connect(&a, &Recorder::On0);
    s();
    EXPECT_EQ(log, "a;");
    s.disconnect_all();

    // A later receiver destroyed by a slot is never called.
    log.clear();
    auto doomed = std::make_unique<Recorder>("x", &log);
    m.owned = &doomed;
    s.connect(&m, &Mutator::DeleteVictim);
    s.connect(doomed.get(), &Recorder::On0);
    s.connect(&a, &Recorder::On0);
    // The emission must step over the destroyed receiver and still reach a, which was connected
    // after it.
    s();
    EXPECT_EQ(log, "a;");
}

TEST(SigslotTest, SlotMayAddConnectionsDuringEmit) {
    struct Adder : has_slots {
        // Neither pointer has an initial value, so both must be set before the signal is emitted.
        signal0<>* sig;
        Recorder* r;
        void Add() { sig->connect(r, &Recorder::On0); }
    };
    signal0<> s;
    Recorder r("r");
    Adder add;
    add.sig = &s;
    add.r = &r;
    s.connect(&add, &Adder::Add);
    s();
    // The connection is added behind the one now being called, and the same emission is expected
    // to reach it: one s(), one call.
    EXPECT_EQ(r.calls, 1);
}

TEST(SigslotTest, SlotMayDestroyTheSignal) {
    struct Owner {
        signal0<> sig;
    };
    struct Killer : has_slots {
        std::unique_ptr<Owner>* owner;
        void Kill() { owner->reset(); }
    };
    auto owner = std::make_unique<Owner>();
    Killer k;
    k.owner = &owner;
    Recorder after("after");
    owner->sig.connect(&k, &Killer::Kill);
    owner->sig.connect(&after, &Recorder::On0);
    // The first slot destroys the signal whose call is still on the stack. The emission has to end
    // there without touching the signal again, so the second receiver gets no call.
    owner->sig();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(after.calls, 0);
}

TEST(SigslotTest, DestroyedReceiverLeavesEverySignal) {
    signal0<> s0;
    signal1<int> s1;
    {
        Recorder r("r");
        s0.connect(&r, &Recorder::On0);
        s1.connect(&r, &Recorder::On1);
    }
    EXPECT_TRUE(s0.is_empty());
    EXPECT_TRUE(s1.is_empty());
    s0();
    s1(1);
}

TEST(SigslotTest, DestroyedSignalLeavesEveryReceiver) {
    Recorder r("r");
    {
        signal0<> s;
        s.connect(&r, &Recorder::On0);
    }
    // The receiver's destructor must not reach the dead signal (sanitizer).
    signal0<> other;
    // Connecting the same receiver anew shows that it is still usable after its first signal has
    // died.
    other.connect(&r, &Recorder::On0);
    other();
    EXPECT_EQ(r.calls, 1);
}

TEST(SigslotTest, CopiedReceiverIsConnectedLikeTheOriginal) {
    signal1<int> s;
    Recorder a("a");
    s.connect(&a, &Recorder::On1);
    // The copy is made after the connection and must register with the signal itself. It also
    // copies the count, still 0 here, so one emission leaves both at 1.
    Recorder b(a);
    s(1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
}

TEST(SigslotTest, ReceiverDestroyedElsewhereWaitsForTheRunningEmission) {
    struct Slow : has_slots {
        std::atomic<bool> inside{false};
        std::atomic<bool> finished{false};
        void Run() {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        }
        // Disconnects while the members still exist. By the time the base class destructor runs,
        // the two flags are already gone, and a slot still running would write to dead members.
        ~Slow() override { disconnect_all(); }
    };
    signal0<> s;
    auto slow = std::make_unique<Slow>();
    Slow* raw = slow.get();
    s.connect(raw, &Slow::Run);
    std::thread emitter([&] { s(); });
    while (!raw->inside) std::this_thread::yield();
    bool finished_when_gone = false;
    {
        std::unique_ptr<Slow> dying = std::move(slow);
        // Must block until Run has returned on the other thread. Returning early would find the
        // flag still false, as Run sleeps 100 ms before setting it.
        dying->disconnect_all();
        // Read before the scope ends, because the receiver is destroyed there.
        finished_when_gone = dying->finished;
    }
    emitter.join();
    EXPECT_TRUE(finished_when_gone);
    EXPECT_TRUE(s.is_empty());
}

// Several threads connect, disconnect, emit and destroy receivers and signals
// at once. Receivers connect on the thread that destroys them (the callers'
// rule); signals are shared. No deadlock, no call into a dead receiver.
TEST(SigslotTest, ThreadsConnectDisconnectEmitAndDestroyAtOnce) {
    struct Counter : has_slots {
        std::atomic<int> calls{0};
        void On(int) { ++calls; }
        ~Counter() override { disconnect_all(); }
    };
    constexpr int kSignals = 4;
    // Held by pointer, so each signal keeps its address while the vector grows.
    std::vector<std::unique_ptr<signal1<int>>> shared;
    for (int i = 0; i < kSignals; ++i) shared.push_back(std::make_unique<signal1<int>>());
    Counter steady;
    for (auto& s : shared) s->connect(&steady, &Counter::On);

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            // Seeding with the thread's number makes each thread's choices repeatable, though not
            // how the threads interleave.
            std::mt19937 rng(t);
            while (!stop) {
                auto r = std::make_unique<Counter>();
                // The three picks may fall on the same signal, so double connections occur here
                // too.
                for (int i = 0; i < 3; ++i) shared[rng() % kSignals]->connect(r.get(), &Counter::On);
                shared[rng() % kSignals]->emit(t);
                // The pick may be a signal this receiver was not connected to, which disconnect
                // has to tolerate.
                shared[rng() % kSignals]->disconnect(r.get());
                // Signals of their own, destroyed while connected to the
                // shared receiver.
                signal1<int> own;
                own.connect(&steady, &Counter::On);
                own.connect(r.get(), &Counter::On);
                own(t);
                // The receiver goes first, perhaps while another thread emits to it. Its own
                // signal follows at the end of the iteration, still connected to the steady
                // receiver.
                r.reset();
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        workers.emplace_back([&, t] {
            while (!stop)
                for (auto& s : shared) s->emit(t);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    // Workers look at the stop flag only between rounds, so joining waits for each to finish its
    // round before the signals are inspected.
    for (auto& w : workers) w.join();
    EXPECT_GT(steady.calls.load(), 0);
    for (auto& s : shared) {
        s->disconnect_all();
        EXPECT_TRUE(s->is_empty());
    }
}

// A receiver and a signal connected to it, torn down on two threads at once:
// the thread that is not destroying an object locks it without reading its
// vtable pointer, which the destructor rewrites (ThreadSanitizer reports the
// virtual call as a race).
TEST(SigslotTest, LockingReadsNoVtableOfTheObjectBeingDestroyed) {
    // Without virtual functions there is no vtable pointer in these types, so locking through them
    // cannot read one.
    EXPECT_FALSE(std::is_polymorphic_v<multi_threaded_local>);
    EXPECT_FALSE(std::is_polymorphic_v<signal1<int>>);
    struct Counter : has_slots {
        void On(int) {}
    };
    // Which side is torn down first depends on scheduling, so many rounds are needed to meet
    // different orders.
    for (int round = 0; round < 200; ++round) {
        auto receiver = std::make_unique<Counter>();
        auto signal = std::make_unique<signal1<int>>();
        signal->connect(receiver.get(), &Counter::On);
        // Each pointer is reset by one thread only; what the threads share is the connection
        // between the two objects. The join keeps the captured locals alive until the thread is
        // done.
        std::thread other([&] { signal.reset(); });
        receiver.reset();
        other.join();
    }
}
