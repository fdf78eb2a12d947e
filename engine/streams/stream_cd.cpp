/*
 * Plays one audio CD track as a byte stream by turning byte positions into sector numbers. open()
 * fetches the reader's table of calls, and open_track() opens a drive and takes the track's first
 * and end block from the table of contents. After that fill_buffer() reads whole sectors into
 * request_, which carries both the request header and the returned data, and copies the sound out.
 * seek() goes through fill_buffer() as well, and close() releases whatever open() got hold of.
 */
#include "engine/streams/stream_cd.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/registry.h"

namespace engine {

namespace cd = platform::cd;

namespace {

const char* const cd_protocols[] = {"cd", nullptr};

// Atomic because use_reader() may replace it while another thread is opening a stream; a stream
// already open keeps the table it fetched.
std::atomic<cd::InterfaceFactory> reader_factory{cd::GetInterface};

// The read attempts per request before the track is given up as ended.
constexpr int read_attempts = 3;

uint32_t be32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

ORVO_REGISTER_COMPONENT(stream, stream_cd);

stream_cd::stream_cd() : stream(cd_protocols) { type_ = type_file; }

stream_cd::~stream_cd() { close(); }

void stream_cd::use_reader(cd::InterfaceFactory factory) {
    reader_factory.store(factory ? factory : cd::GetInterface);
}

int stream_cd::track_of(const char* url) {
    if (!url) return 0;
    const char* slash = std::strrchr(url, '/');
    if (!slash) return 0;
    int track = 0;
    for (const char* p = slash + 1; *p >= '0' && *p <= '9'; ++p) {
        track = track * 10 + (*p - '0');
        if (track > 99) return 0;  // no disc holds more
    }
    return track;
}

int stream_cd::open(const char* url, int* type_out, int flags, const cancel_token& token) {
    if (reader_ || drive_) close();
    stream::open(url, type_out, flags, token);
    const cd::InterfaceFactory factory = reader_factory.load();
    reader_ = factory ? factory() : nullptr;
    if (!reader_) {
        stream::close();
        return 0;
    }
    // open_track() can fail with the drive already open, so this path needs the full close() and
    // not just the base class's.
    if (token.pending() || !open_track(track_of(url))) {
        close();
        return 0;
    }
    start_pos_ = 0;
    // The length in bytes, counted from the track's start: 75 sectors make 75 * 2352 = 176400.
    end_pos_ = (end_block_ - first_block_) * cd::sector_bytes;
    pos_ = 0;
    buf_pos_ = buf_len_ = 0;
    eof_ = false;
    if (type_out) *type_out = type_file;
    return 1;
}

bool stream_cd::open_track(int track) {
    if (track <= 0) return false;
    request_.assign(cd::request_header_bytes + cd::request_capacity, 0);
    uint8_t drives[cd::drive_list_bytes] = {};
    if (reader_->enumerate(drives) < 1 || drives[1] < 1) return false;
    const uint8_t descriptor[cd::descriptor_bytes] = {12, 1, drives[2], drives[3], drives[4], 0};
    drive_ = reader_->open(descriptor);
    if (!drive_) return false;
    reader_->set_option(drive_, cd::option_default, 0);
    uint8_t toc[cd::toc_bytes] = {};
    if (reader_->read_toc(drive_, toc) != 1) return false;
    const int first = toc[2];
    const int last = toc[3];
    // The track is counted from the disc's first one: with first 1 and last 12, tracks 1 to 12
    // pass. This also bounds the table offsets computed below.
    if (last < first || track > last - first + 1) return false;
    // Track n's descriptor starts at byte 4 + 8(n-1): its control byte is
    // at 8n - 3, its start at 8n, the next descriptor's start at 8n + 8.
    const int at = cd::toc_descriptor_bytes * track;
    // A data track's sectors are no sound: played as PCM they would be noise.
    if (toc[at - 3] & cd::toc_control_data) return false;
    first_block_ = be32_at(toc + at);
    // For the last track the next descriptor is the lead-out, so its start ends the track too.
    end_block_ = be32_at(toc + at + cd::toc_descriptor_bytes);
    return end_block_ > first_block_;
}

int stream_cd::close() {
    stream::close();
    // The drive is closed through the reader's table, so this must come before reader_ is cleared.
    if (reader_ && drive_) reader_->close(drive_);
    drive_ = 0;
    reader_ = nullptr;
    request_.clear();
    request_.shrink_to_fit();
    first_block_ = end_block_ = 0;
    start_pos_ = end_pos_ = pos_ = 0;
    eof_ = true;
    return 1;
}

int stream_cd::fill_buffer(uint8_t* buf, int size) {
    if (!reader_ || !drive_ || request_.empty()) return 0;
    // The next track's sectors follow this one's on the disc: stop at the end.
    const int64_t left = end_pos_ - pos_;
    // Whole sectors only: a 10000-byte buffer takes 4, or 9408 bytes. A buffer smaller than one
    // sector gives 0 and is treated as the end.
    int sectors = std::min(size / cd::sector_bytes, cd::request_sectors);
    sectors = static_cast<int>(std::min<int64_t>(sectors, left / cd::sector_bytes));
    if (sectors <= 0) {
        eof_ = true;
        return 0;
    }
    cd::ReadRequestHeader header;
    // pos_ is relative to the track: 4704 is its sector 2, so with first_block_ 150 the disc block
    // is 152.
    header.first_block = static_cast<uint32_t>(pos_ / cd::sector_bytes + first_block_);
    header.sector_count = static_cast<uint32_t>(sectors);
    header.capacity = cd::request_capacity;
    bool done = false;
    for (int attempt = 0; attempt < read_attempts && !done; ++attempt) {
        // Written anew for each attempt, since the reader puts its answer into the same bytes.
        cd::WriteRequestHeader(request_.data(), header);
        done = reader_->read(drive_, request_.data()) == 1;
    }
    if (!done) {
        eof_ = true;
        return 0;
    }
    const cd::ReadRequestHeader answer = cd::ReadRequestHeaderFrom(request_.data());
    // The reader's count is capped at what was asked for, so the copy stays within both buffers.
    const int got = static_cast<int>(std::min<uint32_t>(answer.bytes_returned,
                                                        static_cast<uint32_t>(sectors * cd::sector_bytes)));
    std::memcpy(buf, request_.data() + cd::request_header_bytes, static_cast<size_t>(got));
    buf_pos_ = 0;
    buf_len_ = got;
    pos_ += got;
    if (pos_ >= end_pos_ || got <= 0) eof_ = true;
    return got;
}

int stream_cd::seek(int64_t pos) {
    if (!drive_ || pos < 0 || buffer_.empty()) return 0;
    // Reads begin on a sector boundary: position 5000 reads from 4704 and then skips 296 bytes of
    // the buffer.
    const int64_t aligned = pos - pos % cd::sector_bytes;
    pos_ = aligned;
    eof_ = false;
    buf_pos_ = buf_len_ = 0;
    // A sector that cannot be read, or a place past the track's end, is not
    // a place the stream can stand on.
    const int got = fill_buffer(buffer_.data(), buf_size_);
    const int rest = static_cast<int>(pos - aligned);
    if (got <= 0 || rest >= got) return 0;
    // Must follow fill_buffer(), which sets the buffer position to 0. pos_ already stands behind
    // the sectors just read.
    buf_pos_ = rest;
    return 1;
}

}  // namespace engine
