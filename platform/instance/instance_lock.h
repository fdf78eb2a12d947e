// The mark of the running instance: an exclusive lock on "instance.lock" in
// the user's private runtime folder. The kernel drops the lock when its holder
// dies, so a crash never leaves a stale mark.
#pragma once

#include <string>

namespace platform {

// $XDG_RUNTIME_DIR/orvo, else /tmp/orvo-UID; made with mode 0700. Empty when
// the folder cannot be made or is not a private folder of this user.
std::string InstanceFolder();

class InstanceLock {
public:
    enum class Result {
        kFirst,    // the lock is ours
        kSecond,   // a live instance holds it
        kNoLock,   // no lock could be taken; run as the first instance anyway
    };

    InstanceLock() = default;
    ~InstanceLock() { Close(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result Acquire(const std::string& folder);
    void Close();
    // The lock's descriptor (-1 when none), for the crash handler to close.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace platform
