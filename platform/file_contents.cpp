#include "platform/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

bool ReadFileContents(const std::string& path, std::string* out) {
    out->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int failure = errno;
            ::close(fd);
            out->clear();
            errno = failure;
            return false;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::string temp_name = path + ".XXXXXX";
    std::vector<char> temp(temp_name.begin(), temp_name.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Keep the permissions of the file being replaced.
    if (::stat(path.c_str(), &target) == 0) ::fchmod(fd, target.st_mode & 07777);
    else ::fchmod(fd, 0644);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.data(), path.c_str()) == 0) return true;
    const int failure = ok ? errno : saved;
    ::unlink(temp.data());
    errno = failure;
    return false;
}

}  // namespace platform
