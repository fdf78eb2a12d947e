// The memory of a process-wide service object behind its accessor function:
// the accessor remembers the object without holding a reference, hands it out
// with a new reference while it lives, and makes a new one after the last
// reference went. Safe from any thread, also during static initialisation.
#pragma once

#include <mutex>

#include "core/service.h"

namespace orvo::detail {

template <class T>
class SharedInstance {
public:
    // T's FinalRelease calls Forget (before any destructor runs, so that a
    // concurrent Get never touches a half-destroyed object); E_FAIL when a new
    // object cannot be made.
    template <class I>
    HRESULT Get(REFIID iid, I** out) {
        static_assert(requires(T& t) { t.FinalRelease(); }, "a shared service forgets itself in FinalRelease");
        if (!out) return E_POINTER;
        std::lock_guard lock(mutex_);
        // An object whose count already reached zero is being destroyed on
        // another thread: it is not handed out again.
        if (instance_ && static_cast<platform::ComObject<T>*>(instance_)->TryAddRef()) {
            *out = static_cast<I*>(instance_);
            return S_OK;
        }
        if (FAILED(platform::CreateInstance<T>(iid, out))) return E_FAIL;
        instance_ = static_cast<T*>(*out);
        return S_OK;
    }

    void Forget(T* dying) {
        std::lock_guard lock(mutex_);
        if (instance_ == dying) instance_ = nullptr;
    }

private:
    std::recursive_mutex mutex_;  // a failed creation destroys the object under it
    T* instance_ = nullptr;
};

}  // namespace orvo::detail
