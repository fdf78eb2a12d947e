/*
 * Checks the COM layer's GUID parsing, result codes, object factory, smart pointer and server
 * monitor. The object tests build a Counter through CreateInstance, which runs FinalConstruct and
 * looks the interface up, and follow its life through the shared destroyed count, which each of
 * them sets back to zero first. The factory tests also compare the module's lock count with a
 * value taken beforehand. The last test runs in real time, as it waits for the monitor's callback
 * from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/module.h"

using namespace platform;

namespace {

constexpr IID IID_ICounter = MakeGuid("{3A12935D-3E84-41B4-941D-8BB481BE483D}");
constexpr IID IID_IOther = MakeGuid("{00000001-0000-0000-0000-000000000000}");

class ICounter : public IUnknown {
public:
    virtual int Value() = 0;
    virtual ~ICounter() = default;
};

int destroyed = 0;

class Counter : public ICounter {
public:
    explicit Counter(HRESULT final_result = S_OK) : final_result_(final_result) {}
    ~Counter() override { ++destroyed; }
    int Value() override { return value_; }
    // Value() gives 42 only after this has run, as the constructor leaves 0. A failing
    // final_result_ comes back as the factory's own result.
    HRESULT FinalConstruct() {
        value_ = 42;
        // References taken and dropped here must not destroy the object.
        AddRef();
        Release();
        return final_result_;
    }
    // The cast to ICounter comes before the loss of type: whoever receives the void* can no longer
    // adjust it to the right base.
    void* FindInterface(REFIID iid) {
        if (iid == IID_ICounter || iid == IID_IUnknown) return static_cast<ICounter*>(this);
        return nullptr;
    }

private:
    HRESULT final_result_;
    int value_ = 0;
};

TEST(Com, GuidFromRegistryForm) {
    constexpr GUID g = MakeGuid("{CC8C979B-48D6-46E1-9B8B-252CA2150FC4}");
    static_assert(g.Data1 == 0xCC8C979B && g.Data2 == 0x48D6 && g.Data3 == 0x46E1);
    static_assert(g.Data4[0] == 0x9B && g.Data4[1] == 0x8B && g.Data4[7] == 0xC4);
    EXPECT_TRUE(g == MakeGuid("{cc8c979b-48d6-46e1-9b8b-252ca2150fc4}"));
    EXPECT_FALSE(g == IID_IUnknown);
}

TEST(Com, ResultCodes) {
    EXPECT_EQ(static_cast<uint32_t>(E_UNEXPECTED), 0x8000FFFFu);
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_PENDING));
}

TEST(Com, FactoryGivesTheOnlyReferenceAndHoldsAModuleLock) {
    destroyed = 0;
    const int32_t locks = ComModule::GetLockCount();
    ICounter* counter = nullptr;
    ASSERT_EQ(CreateInstance<Counter>(IID_ICounter, &counter), S_OK);
    EXPECT_EQ(counter->Value(), 42);
    EXPECT_EQ(ComModule::GetLockCount(), locks + 1);
    EXPECT_EQ(counter->AddRef(), 2u);
    EXPECT_EQ(counter->Release(), 1u);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ComModule::GetLockCount(), locks);
}

TEST(Com, FactoryFailures) {
    destroyed = 0;
    const int32_t locks = ComModule::GetLockCount();
    // With nullptr there is no pointer type to deduce the interface from, so it is named; the
    // extra parentheses keep the macro from splitting at the comma.
    EXPECT_EQ((CreateInstance<Counter, ICounter>(IID_ICounter, nullptr)), E_POINTER);

    // A junk value, not null, shows that a failing factory clears the caller's pointer itself.
    ICounter* counter = reinterpret_cast<ICounter*>(0x1);
    EXPECT_EQ(CreateInstance<Counter>(IID_ICounter, &counter, E_INVALIDARG), E_INVALIDARG);
    EXPECT_EQ(counter, nullptr);
    EXPECT_EQ(destroyed, 1);

    IUnknown* other = reinterpret_cast<IUnknown*>(0x1);
    // Here construction succeeds and only the lookup fails; the finished object must still go,
    // which takes destroyed from 1 to 2.
    EXPECT_EQ(CreateInstance<Counter>(IID_IOther, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ComModule::GetLockCount(), locks);
}

TEST(Com, ComPtrCountsReferences) {
    destroyed = 0;
    ComPtr<ICounter> a;
    ASSERT_EQ(CreateInstance<Counter>(IID_ICounter, a.put()), S_OK);
    {
        ComPtr<ICounter> b = a;
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(a.QueryTo(IID_IUnknown, &unknown), S_OK);
        ComPtr<IUnknown> none;
        EXPECT_EQ(a.QueryTo(IID_IOther, &none), E_NOINTERFACE);
        EXPECT_FALSE(none);
        // One reference each for a, b and unknown, so this one makes four; the failed query added
        // none.
        EXPECT_EQ(a->AddRef(), 4u);
        a->Release();
    }
    ComPtr<ICounter> moved = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(destroyed, 0);
    moved = nullptr;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace

TEST(Com, ServerMonitorEndsTheServerOnlyWhenUnlockedAndQuiet) {
    using platform::ComModule;
    using Clock = std::chrono::steady_clock;
    constexpr auto kPeriod = std::chrono::milliseconds(40);
    std::atomic<int> idle{0};
    std::atomic<Clock::time_point> idle_at{};
    platform::ServerMonitor monitor;
    ComModule::Lock();
    monitor.Start(kPeriod.count(), [&] {
        // The time is stored before the count, so once the waiting thread sees idle change,
        // idle_at is set.
        idle_at = Clock::now();
        ++idle;
    });
    std::this_thread::sleep_for(5 * kPeriod);
    EXPECT_EQ(idle, 0);  // a lock is held
    // A call keeps it alive for a whole period, however late this thread
    // runs: the lock stops it from ending before the call is noted.
    const Clock::time_point called = Clock::now();
    ComModule::NoteActivity();
    ComModule::Unlock();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (idle == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(idle, 1);
    EXPECT_GE(idle_at.load() - called, kPeriod);
    monitor.Stop();

    // A stop ends the wait without waiting for the period.
    monitor.Start(60000, [&] { ++idle; });
    // Waiting out the period would take 60 seconds, twice the limit below.
    const auto start = Clock::now();
    monitor.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(idle, 1);
}
