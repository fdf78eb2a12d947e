/*
 * Picks the per-user folder and tries a non-blocking flock on a file inside it to learn whether
 * this process is the first. The path goes from InstanceFolder to Acquire, where an empty one
 * gives kNoLock. The lock is held through the open descriptor in fd_, which Close gives up.
 */
#include "platform/instance/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string InstanceFolder() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/orvo";
    else
        folder = "/tmp/orvo-" + std::to_string(getuid());
    // The result is ignored, as the folder may exist from an earlier start; the lstat below
    // decides, without following a link.
    mkdir(folder.c_str(), 0700);
    // Another user's folder (planted in /tmp) or one others may write into
    // must not carry our lock and socket.
    struct stat st = {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077))
        return {};
    return folder;
}

InstanceLock::Result InstanceLock::Acquire(const std::string& folder) {
    Close();
    if (folder.empty()) return Result::kNoLock;
    const std::string path = folder + "/instance.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::kNoLock;
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        fd_ = fd;
        return Result::kFirst;
    }
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Result::kSecond : Result::kNoLock;
}

void InstanceLock::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace platform
