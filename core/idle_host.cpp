#include "core/idle_host.h"

#include <atomic>

#include "platform/window/message_queue.h"

namespace orvo {

namespace {
std::atomic<IdleHost*> g_host{nullptr};
}  // namespace

HRESULT IAsyncHostImpl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IAsyncHost || iid == IID_IUnknown) {
        *out = static_cast<IAsyncHost*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

IdleHost::IdleHost(const platform::HWND& owner) : owner_(owner) { g_host = this; }

IdleHost::~IdleHost() {
    IdleHost* self = this;
    g_host.compare_exchange_strong(self, nullptr);
}

HRESULT IdleHost::Add(IAsyncRunner* runner, int* index) {
    if (!runner || !index) return E_INVALIDARG;
    size_t slot = 0;
    while (slot < slots_.size() && slots_[slot]) ++slot;
    if (slot == slots_.size())
        slots_.push_back(runner);
    else
        slots_[slot] = runner;
    *index = static_cast<int>(slot);
    if (cursor_ == -1) cursor_ = 0;
    // Setting the timer again restarts it, so each Add waits a full period.
    platform::SetTimer(owner_, kTimerId, kPeriodMs);
    return S_OK;
}

HRESULT IdleHost::Remove(int index) {
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return E_FAIL;
    slots_[static_cast<size_t>(index)] = nullptr;
    // The cursor leaves the emptied slot unless it is the last one; a runner
    // that removes itself while running thus makes the cursor skip one.
    if (cursor_ == index && static_cast<size_t>(index) + 1 < slots_.size()) ++cursor_;
    if (slots_.empty()) platform::KillTimer(owner_, kTimerId);
    return S_OK;
}

void IdleHost::RunNext(int argument) {
    if (cursor_ == -1 || slots_.empty()) return;
    if (IAsyncRunner* runner = slots_[static_cast<size_t>(cursor_)]) runner->Run(argument);
    cursor_ = static_cast<size_t>(cursor_) + 1 < slots_.size() ? cursor_ + 1 : 0;
}

HRESULT GetAsyncHost(IAsyncHost** out) {
    if (!out) return E_POINTER;
    IdleHost* host = g_host;
    if (!host) return E_FAIL;
    *out = host;
    return S_OK;
}

}  // namespace orvo
