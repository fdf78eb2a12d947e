// ComObject<T> supplies the reference count and the module lock of a service
// object; CreateInstance is the factory every service shares.
//
// T derives from its interfaces and provides
//   void* FindInterface(REFIID iid)   the interface pointer for iid, or null
// and, when it has one, HRESULT FinalConstruct() (its initial values).
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/module.h"
#include "platform/com/unknown.h"

namespace platform {

template <class T>
class ComObject final : public T {
public:
    template <class... Args>
    explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {
        ComModule::Lock();
    }
    ~ComObject() override { ComModule::Unlock(); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        void* found = this->FindInterface(iid);
        *out = found;
        if (!found) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    // AddRef unless the object is already on its way out (count 0); for
    // accessors that remember an object without holding a reference.
    bool TryAddRef() {
        int32_t n = refs_.load();
        while (n > 0)
            if (refs_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }
    ULONG Release() override {
        const int32_t n = --refs_;
        if (n == 0) {
            // FinalRelease runs while the whole object is still alive, so an
            // accessor that remembers it can let go before destruction starts.
            if constexpr (requires(T& t) { t.FinalRelease(); }) this->FinalRelease();
            delete this;
        }
        return static_cast<ULONG>(n);
    }

    // Final construction runs with the count held at 1 so that references
    // taken and dropped during it cannot destroy the object.
    HRESULT RunFinalConstruct() {
        if constexpr (requires(T& t) { t.FinalConstruct(); }) {
            ++refs_;
            const HRESULT hr = this->FinalConstruct();
            --refs_;
            return hr;
        } else {
            return S_OK;
        }
    }

private:
    std::atomic<int32_t> refs_{0};
};

// Makes a T, runs its final construction and queries `iid`, which gives the
// caller the only reference. E_POINTER for a null out pointer (else *out is
// set to null first), E_OUTOFMEMORY, the final construction's failure, or
// the query's result; on failure the object is destroyed.
template <class T, class I, class... Args>
HRESULT CreateInstance(REFIID iid, I** out, Args&&... args) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* object = new (std::nothrow) ComObject<T>(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->RunFinalConstruct();
    if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) delete object;
    return hr;
}

}  // namespace platform
