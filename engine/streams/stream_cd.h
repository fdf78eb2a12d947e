// The audio CD stream ("cd"): raw 2352-byte sectors of one track, read
// through the CD-reading library's table of calls. Urls end in "/" and the
// track number (cd://0/3 is track 3).
#pragma once

#include <vector>

#include "engine/stream.h"
#include "platform/cd/disc_reader.h"

namespace engine {

class stream_cd : public stream {
public:
    stream_cd();
    ~stream_cd() override;

    int open(const char* url, int* type_out, int flags, const cancel_token& token) override;
    int close() override;
    int fill_buffer(uint8_t* buf, int size) override;
    int seek(int64_t pos) override;
    int rewind() override { return 1; }
    int reset(void*) override { return 1; }

    // Where every CD stream finds its reading library from now on; a factory
    // that gives no table acts as a missing library. Null restores the linked one.
    static void use_reader(platform::cd::InterfaceFactory factory);

    // The track number at the end of a CD url; 0 when there is none.
    static int track_of(const char* url);

private:
    // The opening steps after the library is found: false on failure.
    bool open_track(int track);

    const platform::cd::DiscInterface* reader_ = nullptr;
    std::vector<uint8_t> request_;
    platform::cd::DriveHandle drive_ = 0;
    int64_t first_block_ = 0;
    int64_t end_block_ = 0;
};

}  // namespace engine
