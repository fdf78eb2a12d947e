#include "engine/streams/stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/registry.h"

namespace engine {

namespace {
const char* const file_protocols[] = {"local_file", nullptr};

// Opens `path` only when it is a regular file. The open itself does not
// block (a named pipe with no writer would hold the thread for good); the
// check is made on what was opened, so nothing swapped in between gets by.
std::FILE* open_regular_file(const char* path, int access, const char* mode) {
    const int fd = ::open(path, access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}
}  // namespace

ORVO_REGISTER_COMPONENT(stream, stream_file);

stream_file::stream_file() : stream(file_protocols) { type_ = type_file; }

stream_file::~stream_file() {
    if (file_) std::fclose(file_);
}

int stream_file::open(const char* url, int* type_out, int flags, const cancel_token& token) {
    if (!url || !*url) return 0;
    if (file_) close();
    stream::open(url, type_out, flags, token);
    // Playing and reading tags only read; a read-only file must play.
    file_ = open_regular_file(url, O_RDONLY, "rb");
    if (!file_) {
        stream::close();
        return 0;
    }
    path_ = url;
    writable_ = false;
    start_pos_ = 0;
    pos_ = 0;
    eof_ = false;
    if (fseeko(file_, 0, SEEK_END) == 0) {
        const off_t size = ftello(file_);
        end_pos_ = size > 0 ? static_cast<int64_t>(size) : 0;
    }
    fseeko(file_, 0, SEEK_SET);
    if (type_out) *type_out = type_file;
    return 1;
}

int stream_file::close() {
    stream::close();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    writable_ = false;
    start_pos_ = end_pos_ = pos_ = -1;
    return 1;
}

int stream_file::fill_buffer(uint8_t* buf, int size) {
    if (!file_ || size <= 0) return 0;
    const size_t got = std::fread(buf, 1, static_cast<size_t>(size), file_);
    if (std::ferror(file_)) {
        std::clearerr(file_);
        return 0;
    }
    if (!has_cache()) pos_ += static_cast<int64_t>(got);
    buf_pos_ = 0;
    buf_len_ = static_cast<int>(got);
    eof_ = std::feof(file_) != 0 || got < static_cast<size_t>(size);
    return static_cast<int>(got);
}

int stream_file::reset(void* arg) {
    if (eof_) {
        pos_ = 0;
        eof_ = false;
    }
    if (!arg) seek(0);
    return 1;
}

int stream_file::write(const void* buf, int n) {
    if (!file_ || n <= 0) return 0;
    if (!writable_) {
        // Only writing tags needs write access: ask for it now, keeping the
        // place in the file.
        const off_t at = ftello(file_);
        std::FILE* rw = open_regular_file(path_.c_str(), O_RDWR, "r+b");
        if (!rw) {
            fseeko(file_, at, SEEK_SET);
            return 0;
        }
        std::fclose(file_);
        file_ = rw;
        writable_ = true;
        fseeko(file_, at, SEEK_SET);
    }
    // Switching from reading to writing needs a positioning call.
    fseeko(file_, ftello(file_), SEEK_SET);
    const size_t put = std::fwrite(buf, 1, static_cast<size_t>(n), file_);
    std::fflush(file_);
    return put == static_cast<size_t>(n) ? 1 : 0;
}

int stream_file::read_direct(void* buf, int n) {
    if (!file_ || n <= 0) return 0;
    fseeko(file_, ftello(file_), SEEK_SET);
    const size_t got = std::fread(buf, 1, static_cast<size_t>(n), file_);
    if (std::ferror(file_)) {
        std::clearerr(file_);
        return 0;
    }
    pos_ += static_cast<int64_t>(got);
    eof_ = std::feof(file_) != 0;
    return static_cast<int>(got);
}

int stream_file::seek_long(int64_t pos) {
    if (!file_) return 0;
    pos_ = pos;
    if (pos < 0 || fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) {
        fseeko(file_, 0, SEEK_END);
        eof_ = true;
        return 0;
    }
    std::clearerr(file_);
    buf_pos_ = buf_len_ = 0;
    eof_ = false;
    return 1;
}

std::unique_ptr<stream> stream_file::clone() {
    if (path_.empty()) return nullptr;
    auto copy = std::make_unique<stream_file>();
    if (!copy->open(path_.c_str(), nullptr, 0, {})) return nullptr;
    copy->seek_long(pos_);
    return copy;
}

}  // namespace engine
