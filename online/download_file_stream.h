// The response document of every song download: a file stream that tells,
// after each successful write, how many bytes it wrote.
#pragma once

#include <cstdint>
#include <string>

#include "base/byte_stream.h"
#include "base/sigslot.h"

namespace netbase {

class DownLoadFileStream : public FileStream {
public:
    // (bytes written) after every successful write.
    sigslot::signal1<int64_t> SignalWritten;

    // Writes go straight to the file, so a full disk fails the write that
    // met it, and a file moved into place holds every byte counted.
    bool Open(const std::string& path, const char* mode) override;
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override;
    // Cuts the file to `size` bytes (a stream opened for appending then
    // writes from there).
    bool Truncate(uint64_t size);
    // A write failed because the disk (or the user's quota) is full.
    bool out_of_space() const { return out_of_space_; }
    // From now on at most `bytes` more may be written; a write beyond fails
    // and marks the stream over its limit.
    void set_limit(int64_t bytes) { limit_ = bytes; }
    bool over_limit() const { return over_limit_; }

private:
    std::string path_;
    bool out_of_space_ = false;
    int64_t limit_ = -1;  // none
    bool over_limit_ = false;
};

}  // namespace netbase
