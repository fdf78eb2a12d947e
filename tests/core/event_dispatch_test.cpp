/*
 * Checks how event dispatchers and receivers behave together: the order of calls, who holds whom,
 * and what happens when the queue changes while it is being called. A Source stands for the
 * dispatcher and fans an integer out to its sinks; receivers join either through their own Advise,
 * which remembers the dispatcher, or through the source directly. Most receivers write their tag
 * to a log, and the tests compare that log with the expected order. The first tests run on one
 * thread; the last two fire from a second thread, where leaving must wait for a call still
 * running.
 */
#include "core/event_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace orvo;

namespace {

constexpr IID IID_ITestSink = platform::MakeGuid("{11111111-2222-3333-4444-555555555555}");

class ITestSink : public IUnknown {
public:
    virtual void OnEvent(int value) = 0;
};

// Opens the base class's fan-out and its count of entries to the tests. The count is of entries,
// not of distinct receivers: one that is advised twice counts twice.
class Source : public detail::IEventDispatcherImpl<ITestSink, IID_ITestSink> {
public:
    void Fire(int value) {
        NotifyAll([value](ITestSink* sink) { sink->OnEvent(value); });
    }
    size_t Count() const { return ReceiverCount(); }
    void* FindInterface(REFIID iid) {
        if (iid == IID_IEventDispatcher || iid == IID_IUnknown) return static_cast<IEventDispatcher*>(this);
        return nullptr;
    }
};

ComPtr<Source> MakeSource() {
    Source* raw = nullptr;
    EXPECT_EQ(platform::CreateInstance<Source>(IID_IEventDispatcher, reinterpret_cast<IEventDispatcher**>(&raw)),
              S_OK);
    ComPtr<Source> source;
    // Attach takes over the reference that CreateInstance handed out instead of adding one, so the
    // source goes with the returned pointer.
    source.Attach(raw);
    return source;
}

// A receiver owned by its creator (no reference count), recording its calls.
class Receiver : public detail::SimplyEventReceiver<ITestSink, IID_ITestSink> {
public:
    explicit Receiver(std::vector<int>* log, int tag) : log_(log), tag_(tag) {}
    // Leaves first, so no call from another thread runs while members go.
    ~Receiver() override {
        if (leave_on_destroy) Unadvise();
        alive_ = false;
    }
    // The hook runs last because it may destroy this receiver; no member is touched after it
    // returns.
    void OnEvent(int value) override {
        EXPECT_TRUE(alive_);
        ++calls;
        if (log_) log_->push_back(tag_);
        if (during) during(value);
    }
    // Atomic because the threaded tests read it while another thread is firing.
    std::atomic<int> calls{0};
    std::function<void(int)> during;
    // Off by default, so that the single-threaded tests rely on the base class to leave the queue
    // on destruction. Tests that fire from another thread turn it on, since by the time the base
    // destructor runs the members that OnEvent uses are gone.
    bool leave_on_destroy = false;

private:
    std::vector<int>* log_;
    int tag_;
    std::atomic<bool> alive_{true};
};

// A reference-counted receiver.
class CountedReceiver : public detail::EventReceiver<ITestSink> {
public:
    void OnEvent(int) override {
        ++calls;
        if (during) during();
    }
    void* FindInterface(REFIID iid) {
        if (iid == IID_ITestSink || iid == IID_IUnknown) return static_cast<ITestSink*>(this);
        return nullptr;
    }
    // A plain int is enough, as the tests fire at these receivers from their own thread.
    int calls = 0;
    std::function<void()> during;
};

ComPtr<CountedReceiver> MakeCounted() {
    ITestSink* raw = nullptr;
    EXPECT_EQ(platform::CreateInstance<CountedReceiver>(IID_ITestSink, &raw), S_OK);
    ComPtr<CountedReceiver> r;
    // Takes over the only reference, so clearing the returned pointer leaves just those the
    // dispatcher holds.
    r.Attach(static_cast<CountedReceiver*>(raw));
    return r;
}

// Neither a sink nor a dispatcher.
class Stranger : public IUnknown {
public:
    // Refuses even IUnknown, so it can be told apart from a sink only by this answer. The counts
    // below are fixed because it lives on the stack.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

TEST(EventDispatch, FanOutInAdviseOrderWithDuplicates) {
    auto source = MakeSource();
    std::vector<int> log;
    Receiver a(&log, 1), b(&log, 2);
    EXPECT_EQ(source->Advise(&a), S_OK);
    EXPECT_EQ(source->Advise(&b), S_OK);
    EXPECT_EQ(source->Advise(&a), S_OK);
    source->Fire(0);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));

    // Advised twice, unadvised once: still advised once.
    EXPECT_EQ(source->Unadvise(&a), S_OK);
    log.clear();
    source->Fire(0);
    // The earlier of the two entries was removed: 1, 2, 1 became 2, 1. Removing the later one
    // would have left 1, 2.
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_EQ(source->Unadvise(&a), S_OK);
    EXPECT_EQ(source->Unadvise(&b), S_OK);
    EXPECT_EQ(source->Count(), 0u);
}

TEST(EventDispatch, RefusedArguments) {
    auto source = MakeSource();
    Receiver a(nullptr, 1);
    Stranger stranger;
    EXPECT_EQ(source->Advise(nullptr), E_INVALIDARG);
    EXPECT_EQ(source->Advise(&stranger), E_INVALIDARG);
    EXPECT_EQ(source->Count(), 0u);
    // Taking out a receiver that was never advised is refused with the same code as a null
    // pointer.
    EXPECT_EQ(source->Unadvise(&a), E_INVALIDARG);
    EXPECT_EQ(source->Unadvise(&stranger), E_INVALIDARG);
    EXPECT_EQ(source->Unadvise(nullptr), E_INVALIDARG);
}

TEST(EventDispatch, ReceiverRemembersItsDispatcher) {
    auto first = MakeSource(), second = MakeSource();
    Receiver r(nullptr, 1);
    Stranger stranger;
    EXPECT_FALSE(r.IsAdvised());
    EXPECT_FALSE(r.Advise(&stranger));
    EXPECT_FALSE(r.Advise(nullptr));
    EXPECT_TRUE(r.Advise(first.get()));
    EXPECT_TRUE(r.IsAdvised());
    EXPECT_EQ(first->Count(), 1u);

    // Advising another source leaves the first.
    EXPECT_TRUE(r.Advise(second.get()));
    EXPECT_EQ(first->Count(), 0u);
    EXPECT_EQ(second->Count(), 1u);
    first->Fire(0);
    EXPECT_EQ(r.calls, 0);
    second->Fire(0);
    EXPECT_EQ(r.calls, 1);

    EXPECT_TRUE(r.Unadvise());
    // Leaving is repeatable: with no dispatcher remembered, the receiver's own Unadvise still
    // reports success, unlike the source's.
    EXPECT_TRUE(r.Unadvise());
    EXPECT_FALSE(r.IsAdvised());
    EXPECT_EQ(second->Count(), 0u);
}

TEST(EventDispatch, DispatcherHoldsAReferenceToCountedReceivers) {
    auto source = MakeSource();
    auto r = MakeCounted();
    // Holds no reference, so it is valid only until the Unadvise below; after that only the source
    // is checked.
    CountedReceiver* raw = r.get();
    ASSERT_TRUE(r->Advise(source.get()));
    r = nullptr;  // the dispatcher's reference keeps it alive
    source->Fire(0);
    EXPECT_EQ(raw->calls, 1);
    raw->Unadvise();  // drops the last reference
    EXPECT_EQ(source->Count(), 0u);
}

TEST(EventDispatch, ReceiverDestroyedWhileAdvisedIsNeverCalled) {
    auto source = MakeSource();
    std::vector<int> log;
    auto doomed = std::make_unique<Receiver>(&log, 1);
    Receiver stays(&log, 2);
    ASSERT_TRUE(doomed->Advise(source.get()));
    ASSERT_TRUE(stays.Advise(source.get()));
    // The receiver did not make this entry itself, yet its destruction must remove both: the count
    // goes from 3 to 1.
    ASSERT_EQ(source->Advise(doomed.get()), S_OK);  // a second entry, advised directly
    doomed.reset();
    EXPECT_EQ(source->Count(), 1u);
    source->Fire(0);
    EXPECT_EQ(log, (std::vector<int>{2}));
}

// Receivers 1..4 are advised in order; receiver 2 changes the queue while it
// is being called. The fan-out under way calls every receiver that is still
// advised at its turn exactly once, and none advised during it.
TEST(EventDispatch, ChangesDuringDispatch) {
    struct Case {
        const char* what;
        // Runs inside the call to receiver 2, with the source and all receivers. The two vectors
        // below are the tags logged by that fire and by the next one.
        std::function<void(Source*, std::vector<std::unique_ptr<Receiver>>&)> change;
        std::vector<int> first_fire;
        std::vector<int> second_fire;
    };
    // Indexes into r start at 0 and tags at 1, so r[2] is the receiver that logs 3. Removing it
    // during the call to 2 gives 1, 2, 4 at once, while removing r[0], already called, shows only
    // in the second fire.
    const std::vector<Case> cases = {
        {"unadvise an earlier receiver",
         [](Source* s, auto& r) { s->Unadvise(r[0].get()); }, {1, 2, 3, 4}, {2, 3, 4}},
        {"unadvise a later receiver",
         [](Source* s, auto& r) { s->Unadvise(r[2].get()); }, {1, 2, 4}, {1, 2, 4}},
        {"unadvise itself", [](Source* s, auto& r) { s->Unadvise(r[1].get()); }, {1, 2, 3, 4}, {1, 3, 4}},
        {"advise a new receiver", [](Source* s, auto& r) { s->Advise(r[4].get()); }, {1, 2, 3, 4},
         {1, 2, 3, 4, 5}},
        {"unadvise and advise itself again",
         [](Source* s, auto& r) {
             // Coming back puts the receiver at the end of the queue: it is not called again in
             // this fire, and the next one runs 1, 3, 4, 2.
             s->Unadvise(r[1].get());
             s->Advise(r[1].get());
         },
         {1, 2, 3, 4}, {1, 3, 4, 2}},
        {"destroy an earlier and a later receiver",
         [](Source*, auto& r) {
             // Tag 1 was already logged and tag 4 was still to come, so this fire gives 1, 2, 3
             // and the next 2, 3.
             r[0].reset();
             r[3].reset();
         },
         {1, 2, 3}, {2, 3}},
        {"destroy itself", [](Source*, auto& r) { r[1].reset(); }, {1, 2, 3, 4}, {1, 3, 4}},
        {"unadvise, then destroy itself",
         [](Source*, auto& r) {
             r[1]->Unadvise();
             r[1].reset();
         },
         {1, 2, 3, 4}, {1, 3, 4}},
    };
    for (const auto& c : cases) {
        auto source = MakeSource();
        std::vector<int> log;
        std::vector<std::unique_ptr<Receiver>> r;
        // Five receivers are made but only four advised; the fifth is the newcomer for the case
        // that advises during the fire.
        for (int tag = 1; tag <= 5; ++tag) r.push_back(std::make_unique<Receiver>(&log, tag));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(r[i]->Advise(source.get()));
        bool once = true;
        r[1]->during = [&](int) {
            // The change is made in the first fire only, so the second one shows the queue it left
            // behind.
            if (std::exchange(once, false)) c.change(source.get(), r);
        };
        source->Fire(1);
        EXPECT_EQ(log, c.first_fire) << c.what;
        log.clear();
        source->Fire(2);
        EXPECT_EQ(log, c.second_fire) << c.what;
        // Destroyed receivers are null here and skipped. The results are ignored because some
        // receivers have left already.
        for (auto& receiver : r)
            if (receiver) source->Unadvise(receiver.get()), source->Unadvise(receiver.get());
    }
}

TEST(EventDispatch, CountedReceiverReleasedInsideItsCallLivesUntilItReturns) {
    auto source = MakeSource();
    auto r = MakeCounted();
    ASSERT_TRUE(r->Advise(source.get()));
    CountedReceiver* raw = r.get();
    r = nullptr;
    // The lambda is stored in the receiver it releases, so the fan-out has to hold a reference of
    // its own until the call returns. After the fire raw points to nothing, hence only the source
    // is checked.
    raw->during = [raw] {
        raw->Unadvise();  // drops the dispatcher's reference: the last one
        raw->calls += 10;  // still alive here
    };
    source->Fire(0);
    EXPECT_EQ(source->Count(), 0u);
}

TEST(EventDispatch, UnadviseWaitsForACallOnAnotherThread) {
    auto source = MakeSource();
    auto r = std::make_unique<Receiver>(nullptr, 1);
    r->leave_on_destroy = true;
    std::atomic<bool> inside{false}, finished{false};
    r->during = [&](int) {
        inside = true;
        // Keeps the call running long enough for the main thread to reach Unadvise; if that
        // returned without waiting, finished would still be false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    };
    ASSERT_TRUE(r->Advise(source.get()));
    std::thread firer([&] { source->Fire(0); });
    while (!inside) std::this_thread::yield();
    EXPECT_TRUE(r->Unadvise());
    EXPECT_TRUE(finished);
    r.reset();
    firer.join();
}

// One thread fires while others advise, unadvise and destroy receivers.
// Receivers advised throughout see every event exactly once; receivers that
// come and go are never called after their destruction (checked by the
// receivers and by the sanitizer build).
TEST(EventDispatch, AdviseAndUnadviseFromOtherThreadsDuringDispatch) {
    auto source = MakeSource();
    Receiver steady1(nullptr, 1), steady2(nullptr, 2);
    ASSERT_TRUE(steady1.Advise(source.get()));
    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        churners.emplace_back([&, t] {
            for (int i = 0; i < 300 && !stop; ++i) {
                auto r = std::make_unique<Receiver>(nullptr, 10 + t);
                r->leave_on_destroy = true;
                r->during = [](int) { std::this_thread::yield(); };
                r->Advise(source.get());
                std::this_thread::yield();
                // Three ways to go, by i % 3: 0 leaves by itself, 1 is taken out through the
                // source and advised again, 2 does nothing. The last two are therefore still
                // advised when destroyed.
                if (i % 3 == 0) r->Unadvise();
                if (i % 3 == 1) source->Unadvise(r.get()), r->Advise(source.get());
                // else destroyed while advised
            }
        });
    }
    // Joins while the churners are changing the queue but before the firing thread starts, so it
    // too must see all the events.
    ASSERT_TRUE(steady2.Advise(source.get()));
    constexpr int kFires = 2000;
    std::atomic<bool> fired_all{false};
    std::thread firer([&] {
        for (int i = 0; i < kFires; ++i) source->Fire(i);
        // Ends the wait in the loop below, which would otherwise spin forever on a receiver
        // advised after the last fire.
        fired_all = true;
    });
    // Receivers that leave from inside their own call while another thread fires.
    for (int i = 0; i < 100 && !fired_all; ++i) {
        Receiver self(nullptr, 3);
        self.leave_on_destroy = true;
        // Leaves from inside its own call, so this Unadvise must not wait for that call to end, or
        // it would never return.
        self.during = [&](int) { source->Unadvise(&self); };
        ASSERT_TRUE(self.Advise(source.get()));
        while (self.calls == 0 && !fired_all) std::this_thread::yield();
        // Destroyed here, perhaps while its call is still returning on the
        // firing thread: the destruction waits for it.
    }
    firer.join();
    // Set only after the last fire, so the churners keep changing the queue for as long as their
    // 300 rounds last.
    stop = true;
    for (auto& t : churners) t.join();
    EXPECT_EQ(steady1.calls, kFires);
    EXPECT_EQ(steady2.calls, kFires);
    steady1.Unadvise();
    steady2.Unadvise();
    // With the steady receivers gone, zero shows that no churned receiver left an entry behind.
    EXPECT_EQ(source->Count(), 0u);
}

}  // namespace
