// The local file stream ("local_file"): plays regular files by path (a named
// pipe or a device is refused, never waited on). Files are opened
// for reading only; writing (tags) reopens the file for writing when asked.
#pragma once

#include <cstdio>
#include <string>

#include "engine/stream.h"

namespace engine {

class stream_file : public stream {
public:
    stream_file();
    ~stream_file() override;

    int open(const char* url, int* type_out, int flags, const cancel_token& token) override;
    int close() override;
    int fill_buffer(uint8_t* buf, int size) override;
    int reset(void* arg) override;
    int write(const void* buf, int n) override;
    int read_direct(void* buf, int n) override;
    int seek_long(int64_t pos) override;
    std::unique_ptr<stream> clone() override;

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool writable_ = false;
};

}  // namespace engine
