// Event dispatch between a service and its receivers: the service inherits
// IEventDispatcherImpl once per receiver interface and fans events out with
// NotifyAll; a receiver derives from EventReceiver<Sink> and advises itself.
//
// Receivers are called synchronously on the thread that fires, in advise
// order, never under the dispatcher's lock. Advising and unadvising may
// happen on any thread and from inside a notification: a fan-out calls each
// receiver that was advised when it began and is still advised at its turn,
// once. Unadvise returns only when no other thread is still inside a call to
// that receiver, so a receiver may be destroyed right after it.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/service.h"

namespace orvo {

class IEventDispatcher : public IUnknown {
public:
    virtual HRESULT Advise(IUnknown* sink) = 0;
    virtual HRESULT Unadvise(IUnknown* sink) = 0;
    virtual ~IEventDispatcher() = default;
    // For a receiver being destroyed: removes all its entries without calling
    // into it (no query, no release) and waits for its calls running on other
    // threads to return.
    virtual void ForgetReceiver(IUnknown* sink) = 0;
};

namespace detail {

// The receiver calls running on this thread, innermost last, so that a
// receiver destroyed inside its own call is not touched once it returns.
struct ActiveCall {
    IUnknown* sink;
    bool sink_destroyed = false;
};
inline thread_local std::vector<ActiveCall*> active_calls;

class ActiveCallScope {
public:
    explicit ActiveCallScope(IUnknown* sink) : call_{sink} { active_calls.push_back(&call_); }
    ~ActiveCallScope() { active_calls.pop_back(); }
    ActiveCallScope(const ActiveCallScope&) = delete;
    ActiveCallScope& operator=(const ActiveCallScope&) = delete;
    bool SinkDestroyed() const { return call_.sink_destroyed; }

private:
    ActiveCall call_;
};

template <class Sink, const IID& kSinkIid>
class IEventDispatcherImpl : public IEventDispatcher {
public:
    IEventDispatcherImpl() = default;
    IEventDispatcherImpl(const IEventDispatcherImpl&) = delete;
    IEventDispatcherImpl& operator=(const IEventDispatcherImpl&) = delete;

    ~IEventDispatcherImpl() override {
        for (auto& entry : entries_) entry->sink->Release();
    }

    // E_INVALIDARG for a null sink or one without the sink interface. The same
    // sink advised twice is called twice.
    HRESULT Advise(IUnknown* sink) override {
        Sink* found = QuerySink(sink);
        if (!found) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        entries_.push_back(std::make_shared<Entry>(found));  // keeps the query's reference
        return S_OK;
    }

    // Removes the first entry of the sink; E_INVALIDARG when there is none.
    HRESULT Unadvise(IUnknown* sink) override {
        Sink* found = QuerySink(sink);
        if (!found) return E_INVALIDARG;
        found->Release();  // the caller still holds the sink
        bool release_now = false;
        {
            std::unique_lock lock(mutex_);
            auto it = std::find_if(entries_.begin(), entries_.end(),
                                   [found](const auto& entry) { return entry->sink == found; });
            if (it == entries_.end()) {
                // Not advised; but a call it left from may still be running.
                for (auto& entry : std::vector(leaving_))
                    if (entry->sink == found) WaitForOtherCallers(lock, *entry);
                return E_INVALIDARG;
            }
            std::shared_ptr<Entry> entry = *it;
            entries_.erase(it);
            entry->removed = true;
            WaitForOtherCallers(lock, *entry);
            // A receiver that unadvises from inside its own notification keeps
            // its reference until that call has returned.
            if (entry->callers.empty()) {
                release_now = true;
            } else {
                entry->release_pending = true;
                leaving_.push_back(entry);
            }
        }
        if (release_now) found->Release();
        return S_OK;
    }

    void ForgetReceiver(IUnknown* sink) override {
        std::unique_lock lock(mutex_);
        std::vector<std::shared_ptr<Entry>> gone;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (static_cast<IUnknown*>((*it)->sink) == sink) {
                (*it)->removed = true;
                gone.push_back(*it);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        // Entries that left during their own call may still be running it.
        for (auto it = leaving_.begin(); it != leaving_.end();) {
            if (static_cast<IUnknown*>((*it)->sink) == sink) {
                gone.push_back(*it);
                it = leaving_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& entry : gone) {
            entry->release_pending = false;
            WaitForOtherCallers(lock, *entry);
        }
    }

protected:
    // Calls `call(Sink*)` for each receiver, in advise order.
    template <class Call>
    void NotifyAll(Call&& call) {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot.assign(entries_.begin(), entries_.end());
        }
        const std::thread::id me = std::this_thread::get_id();
        for (auto& entry : snapshot) {
            {
                std::lock_guard lock(mutex_);
                if (entry->removed) continue;
                entry->callers.push_back(me);
            }
            bool destroyed;
            {
                ActiveCallScope scope(entry->sink);
                call(entry->sink);
                destroyed = scope.SinkDestroyed();
            }
            // A reference dropped by an unadvise from inside this call is
            // released now, while this thread still counts as a caller, so
            // that nobody waiting for the call sees the receiver go under it.
            bool release = false;
            {
                std::lock_guard lock(mutex_);
                if (entry->removed && entry->callers.size() == 1) release = std::exchange(entry->release_pending, false);
            }
            if (release && !destroyed) entry->sink->Release();
            {
                std::lock_guard lock(mutex_);
                entry->callers.erase(std::find(entry->callers.begin(), entry->callers.end(), me));
                if (entry->removed) {
                    if (entry->callers.empty()) std::erase(leaving_, entry);
                    idle_.notify_all();
                }
            }
        }
    }

    size_t ReceiverCount() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    struct Entry {
        explicit Entry(Sink* s) : sink(s) {}
        Sink* sink;
        bool removed = false;
        bool release_pending = false;
        std::vector<std::thread::id> callers;  // threads inside a call to this entry
    };

    static Sink* QuerySink(IUnknown* sink) {
        if (!sink) return nullptr;
        void* found = nullptr;
        if (FAILED(sink->QueryInterface(kSinkIid, &found))) return nullptr;
        return static_cast<Sink*>(found);
    }

    void WaitForOtherCallers(std::unique_lock<std::mutex>& lock, const Entry& entry) {
        const std::thread::id me = std::this_thread::get_id();
        idle_.wait(lock, [&] {
            return std::all_of(entry.callers.begin(), entry.callers.end(), [me](auto id) { return id == me; });
        });
    }

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Entry>> entries_;
    // Unadvised from inside their own call, which has not returned yet.
    std::vector<std::shared_ptr<Entry>> leaving_;
};

// The base of every class that receives events of one sink interface; it
// remembers the dispatcher it advised.
template <class Sink>
class EventReceiver : public Sink {
public:
    EventReceiver() = default;
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    // A receiver destroyed while advised leaves its dispatcher, so it is never
    // called afterwards. A receiver called on other threads should Unadvise
    // at the start of its own destructor, before its members go.
    virtual ~EventReceiver() {
        IUnknown* self = static_cast<Sink*>(this);
        if (dispatcher_) dispatcher_->ForgetReceiver(self);
        for (ActiveCall* call : active_calls)
            if (call->sink == self) call->sink_destroyed = true;
    }

    // Leaves the dispatcher held, then advises `source`. False when the source
    // has no dispatcher or its dispatcher refuses this receiver.
    bool Advise(IUnknown* source) {
        Unadvise();
        if (!source) return false;
        ComPtr<IEventDispatcher> dispatcher;
        if (FAILED(source->QueryInterface(IID_IEventDispatcher, dispatcher.put_void())) || !dispatcher) return false;
        if (FAILED(dispatcher->Advise(static_cast<Sink*>(this)))) return false;
        dispatcher_ = std::move(dispatcher);
        return true;
    }

    bool Unadvise() {
        if (ComPtr<IEventDispatcher> dispatcher = std::move(dispatcher_))
            dispatcher->Unadvise(static_cast<Sink*>(this));
        return true;
    }

    bool IsAdvised() const { return static_cast<bool>(dispatcher_); }

private:
    ComPtr<IEventDispatcher> dispatcher_;
};

// An EventReceiver for a class without a reference count of its own: its
// owner deletes it.
template <class Sink, const IID& kSinkIid>
class SimplyEventReceiver : public EventReceiver<Sink> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == kSinkIid || iid == IID_IUnknown) {
            *out = static_cast<Sink*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

}  // namespace detail
}  // namespace orvo
