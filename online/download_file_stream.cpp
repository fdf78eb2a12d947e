/*
 * Puts a byte budget, a progress signal and a full-disk check around each file write, and
 * remembers the opened path so that the file can be cut by name.
 */
#include "online/download_file_stream.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace netbase {

bool DownLoadFileStream::Open(const std::string& path, const char* mode) {
    if (!FileStream::Open(path, mode)) return false;
    path_ = path;
    DisableBuffering();
    return true;
}

StreamResult DownLoadFileStream::Write(const void* data, size_t length, size_t* written, int* error) {
    // A write that does not fit is refused whole: with 100 left, 101 bytes store nothing and the
    // budget stays 100.
    if (limit_ >= 0 && static_cast<uint64_t>(limit_) < length) {
        over_limit_ = true;
        if (error) *error = 0;
        return SR_ERROR;
    }
    size_t count = 0;
    const StreamResult result = FileStream::Write(data, length, &count, error);
    if (written) *written = count;
    // Charges what was really written, which may be less than `length`.
    if (limit_ >= 0) limit_ -= static_cast<int64_t>(count);
    if (result == SR_SUCCESS && count > 0) SignalWritten(static_cast<int64_t>(count));
    if (result == SR_ERROR && error && (*error == ENOSPC || *error == EDQUOT)) out_of_space_ = true;
    return result;
}

bool DownLoadFileStream::Truncate(uint64_t size) {
    return GetState() == SS_OPEN && truncate(path_.c_str(), static_cast<off_t>(size)) == 0;
}

}  // namespace netbase
