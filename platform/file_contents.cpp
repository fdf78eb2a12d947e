#include "platform/file_contents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Temporaries are named after their file with this marker and six random
// characters, so that a save can tell its own leftovers from the user's files.
constexpr char kTempMarker[] = ".orvo-save-";
constexpr int kMaxLinks = 40;

// The file a path names once every symbolic link on its last component is
// followed (a dangling link names the file it would point at).
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return current;
        std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty()) return current;
        if (next[0] != '/') {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return current;
}

// Removes the temporaries an earlier save of `path` left behind when it was
// killed midway: ours by name and owner, and no longer locked by a writer.
void RemoveStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTempMarker;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int saved = errno;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
    errno = saved;
}

}  // namespace

int OpenRegularFile(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    int failure = 0;
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (!S_ISREG(st.st_mode))
        failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (failure != 0) {
        ::close(fd);
        errno = failure;
        return -1;
    }
    // Reads of a regular file never wait anyway; clear the flag for callers
    // that hand the descriptor on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadFileContents(const std::string& path, std::string* out, size_t max_bytes) {
    out->clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    auto fail = [&](int failure) {
        ::close(fd);
        out->clear();
        errno = failure;
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > max_bytes) return fail(EFBIG);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // A file that grows while it is read is held to the limit too.
        if (static_cast<size_t>(n) > max_bytes - out->size()) return fail(EFBIG);
        out->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool KeepFirstCopy(const std::string& copy_path, std::string_view bytes) {
    struct stat st;
    if (::lstat(copy_path.c_str(), &st) == 0) return true;
    return ReplaceFileContents(copy_path, bytes);
}

bool ReplaceFileContents(const std::string& link_or_path, std::string_view bytes) {
    // A symbolic link stays a link: what it points at gets the new bytes.
    const std::string path = FollowLinks(link_or_path);
    struct stat target;
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Renaming over a file needs only the folder's permission; a file its
    // owner made read-only is refused, not silently replaced.
    if (exists && ((target.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return false;
    }
    RemoveStaleTemporaries(path);
    std::string temp_name = path + kTempMarker + "XXXXXX";
    std::vector<char> temp(temp_name.begin(), temp_name.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The lock tells a later save that this temporary is still being
    // written; the kernel drops it with a writer that was killed.
    ::flock(fd, LOCK_EX | LOCK_NB);
    // Keep the permissions of the file being replaced.
    if (exists) ::fchmod(fd, target.st_mode & 07777);
    else ::fchmod(fd, 0644);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int saved = errno;
    if (ok && ::rename(temp.data(), path.c_str()) == 0) {
        ::close(fd);
        return true;
    }
    const int failure = ok ? errno : saved;
    ::unlink(temp.data());
    ::close(fd);
    errno = failure;
    return false;
}

}  // namespace platform
