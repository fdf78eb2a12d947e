// The lock the base library uses around shared state: a critical section that
// the holding thread may enter again, and a guard that holds one for a scope.
#pragma once

#include "platform/sync.h"

namespace netbase {

using CriticalSection = platform::CriticalSection;

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection* cs) : cs_(cs) { cs_->Enter(); }
    ~CriticalSectionLock() { cs_->Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection* cs_;
};

}  // namespace netbase
