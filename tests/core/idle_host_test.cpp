/*
 * Checks the host that gives its registered runners one turn at a time. Add puts a runner into a
 * slot and reports the slot's number, RunNext handles the slot under a cursor and moves the cursor
 * on, and Remove empties a slot without shifting the others. The tests call RunNext directly
 * instead of waiting for a timer, and compare the names the runners log with the expected order.
 * They also cover the global lookup, which finds a host only while one exists.
 */
#include "core/idle_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>


using namespace orvo;

namespace {

// Records every call in a shared log by its name.
class Runner : public IAsyncRunner {
public:
    Runner(int name, std::vector<int>* log, std::function<void()> on_run = {})
        : name_(name), log_(log), on_run_(std::move(on_run)) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed because runners live on the test's stack and must not be freed by a
    // Release.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Run(int) override {
        log_->push_back(name_);
        if (on_run_) on_run_();
        return S_OK;
    }

private:
    int name_;
    std::vector<int>* log_;
    std::function<void()> on_run_;
};

// A tick handles one slot, so the number of runs can be smaller than the number of ticks when
// slots are empty.
void Ticks(IdleHost& host, int count) {
    for (int i = 0; i < count; ++i) host.RunNext(0);
}

TEST(IdleHost, GetAsyncHostFollowsTheHostsLife) {
    IAsyncHost* out = nullptr;
    EXPECT_EQ(GetAsyncHost(nullptr), E_POINTER);
    EXPECT_EQ(GetAsyncHost(&out), E_FAIL);
    {
        platform::HWND none = nullptr;
        IdleHost host(none);
        ASSERT_EQ(GetAsyncHost(&out), S_OK);
        EXPECT_EQ(out, static_cast<IAsyncHost*>(&host));
        void* face = nullptr;
        EXPECT_EQ(host.QueryInterface(IID_IAsyncHost, &face), S_OK);
        // Both ways of reaching the host must give the same interface pointer.
        EXPECT_EQ(face, out);
        EXPECT_EQ(host.QueryInterface(IID_IMedia, &face), E_NOINTERFACE);
        // The count stays at 1 whatever is called: the host's life is its scope, not its
        // references.
        EXPECT_EQ(host.AddRef(), 1u);
        EXPECT_EQ(host.Release(), 1u);
    }
    EXPECT_EQ(GetAsyncHost(&out), E_FAIL);
}

TEST(IdleHost, SlotsAndCursorCases) {
    platform::HWND none = nullptr;
    std::vector<int> log;
    Runner r0(0, &log), r1(1, &log), r2(2, &log), r3(3, &log);
    struct Case {
        const char* name;
        std::function<void(IdleHost&, std::vector<int>&)> steps;
        std::vector<int> runs;
        // Left empty, it means that the slots are not compared, even if the steps recorded some.
        std::vector<int> slots = {};  // the slots Add gave, when the case records them
    };
    const Case cases[] = {
        {"empty host runs nothing", [](IdleHost& h, std::vector<int>&) { Ticks(h, 3); }, {}},
        {"two runners take turns",
         [&](IdleHost& h, std::vector<int>& slots) {
             int a = -1, b = -1;
             h.Add(&r0, &a);
             h.Add(&r1, &b);
             slots = {a, b};
             Ticks(h, 5);
         },
         {0, 1, 0, 1, 0}},
        {"a freed slot is reused first",
         [&](IdleHost& h, std::vector<int>& slots) {
             int a = -1, b = -1, c = -1, d = -1;
             h.Add(&r0, &a);
             h.Add(&r1, &b);
             h.Add(&r2, &c);
             // The cursor is still at slot 0 here. The next Add gets slot 1 instead of a new slot
             // 3, so the order becomes 0, 3, 2.
             EXPECT_EQ(h.Remove(1), S_OK);
             h.Add(&r3, &d);
             slots = {a, b, c, d};
             Ticks(h, 3);
         },
         {0, 3, 2},
         {0, 1, 2, 1}},
        {"an empty slot is passed over",
         [&](IdleHost& h, std::vector<int>&) {
             int a = -1, b = -1, c = -1;
             h.Add(&r0, &a);
             h.Add(&r1, &b);
             h.Add(&r2, &c);
             h.Remove(1);
             // Four ticks give three runs: slot 0, the empty slot 1, slot 2, then slot 0 again.
             Ticks(h, 4);  // a tick on the empty slot does nothing
         },
         {0, 2, 0}},
        {"removing the slot under the cursor moves the cursor on",
         [&](IdleHost& h, std::vector<int>&) {
             int a = -1, b = -1, c = -1;
             h.Add(&r0, &a);
             h.Add(&r1, &b);
             h.Add(&r2, &c);
             h.RunNext(0);  // cursor now at slot 1
             h.Remove(1);   // cursor to slot 2
             Ticks(h, 2);
         },
         {0, 2, 0}},
        {"removing the last slot under the cursor keeps the cursor",
         [&](IdleHost& h, std::vector<int>&) {
             int a = -1, b = -1;
             h.Add(&r0, &a);
             h.Add(&r1, &b);
             h.RunNext(0);  // cursor at slot 1, the last
             h.Remove(1);
             // There is no later slot to move to, so the cursor stays on the empty one. The first
             // tick below only wraps it to slot 0, and the second runs runner 0.
             EXPECT_EQ(h.cursor(), 1);
             Ticks(h, 2);
         },
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new host for each case starts with no slots and the cursor at 0.
        IdleHost host(none);
        std::vector<int> slots;
        c.steps(host, slots);
        EXPECT_EQ(log, c.runs);
        if (!c.slots.empty()) {
            EXPECT_EQ(slots, c.slots);
        }
    }
}

TEST(IdleHost, RunnerRemovingItselfMakesTheNextOnePassedOver) {
    platform::HWND none = nullptr;
    IdleHost host(none);
    std::vector<int> log;
    int self_slot = -1;
    // Captures the slot number by reference, since Add fills it in only later.
    Runner once(0, &log, [&] { host.Remove(self_slot); });
    Runner r1(1, &log), r2(2, &log);
    int b = -1, c = -1;
    host.Add(&once, &self_slot);
    host.Add(&r1, &b);
    host.Add(&r2, &c);
    // In the first tick Remove moves the cursor from 0 to 1 and the end of the tick moves it to 2.
    // The second tick runs slot 2 and wraps, the third finds slot 0 empty, and the fourth runs
    // slot 1.
    Ticks(host, 4);
    // Slot 0 removes itself: the cursor moves twice and slot 1 waits a pass
    // (the third tick falls on the emptied slot).
    EXPECT_EQ(log, (std::vector<int>{0, 2, 1}));
    // An emptied slot still counts; it stays in place for a later Add.
    EXPECT_EQ(host.slot_count(), 3u);
}

TEST(IdleHost, BadArguments) {
    platform::HWND none = nullptr;
    IdleHost host(none);
    std::vector<int> log;
    Runner r0(0, &log);
    int slot = -1;
    EXPECT_EQ(host.Add(nullptr, &slot), E_INVALIDARG);
    EXPECT_EQ(host.Add(&r0, nullptr), E_INVALIDARG);
    EXPECT_EQ(host.Remove(0), E_FAIL);
    ASSERT_EQ(host.Add(&r0, &slot), S_OK);
    // One past the last slot and a negative number are refused in the same way as a slot on an
    // empty host.
    EXPECT_EQ(host.Remove(1), E_FAIL);
    EXPECT_EQ(host.Remove(-1), E_FAIL);
    EXPECT_EQ(host.Remove(0), S_OK);
}

// The real 200 ms window timer is tested through orvo-idle (orvo_idle_test.sh).

}  // namespace
