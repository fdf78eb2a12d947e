// The idle-task host: small background jobs run on the UI thread, one short
// step per tick of the controller window's timer 1 (every 200 ms), the jobs
// taking turns. The song list view reads its items' tags this way.
#pragma once

#include <deque>

#include "core/service.h"
#include "platform/window/messages.h"

namespace orvo {

// One background job; each Run does one short step of it.
class IAsyncRunner : public IUnknown {
public:
    virtual HRESULT Run(int argument) = 0;

protected:
    ~IAsyncRunner() = default;
};

class IAsyncHost : public IUnknown {
public:
    // The runner goes into the first free slot; *index receives it.
    virtual HRESULT Add(IAsyncRunner* runner, int* index) = 0;
    // Empties the slot; the runner's owner deletes the runner afterwards.
    virtual HRESULT Remove(int index) = 0;
    virtual ~IAsyncHost() = default;
};

// The host is a member of its owner and is not reference counted.
class IAsyncHostImpl : public IAsyncHost {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

class IdleHost : public IAsyncHostImpl {
public:
    // The window timer that drives the host, and its period.
    static constexpr platform::UINT_PTR kTimerId = 1;
    static constexpr unsigned kPeriodMs = 200;

    // `owner` is the owner's window handle member, read when the timer is
    // set, so the host may be built before the window exists. The host
    // becomes the process-wide one until it is destroyed.
    explicit IdleHost(const platform::HWND& owner);
    ~IdleHost() override;
    IdleHost(const IdleHost&) = delete;
    IdleHost& operator=(const IdleHost&) = delete;

    HRESULT Add(IAsyncRunner* runner, int* index) override;
    HRESULT Remove(int index) override;
    // One step of the runner at the cursor, then the cursor moves on (the
    // owner calls it on every tick of timer 1).
    void RunNext(int argument);

    size_t slot_count() const { return slots_.size(); }
    int cursor() const { return cursor_; }

private:
    // Slots are reused but never taken away.
    std::deque<IAsyncRunner*> slots_;
    int cursor_ = -1;
    const platform::HWND& owner_;
};

// The process-wide host without a counted reference; E_FAIL when none exists.
HRESULT GetAsyncHost(IAsyncHost** out);

}  // namespace orvo
