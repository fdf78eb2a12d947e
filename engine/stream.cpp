/*
 * Implements the buffered byte reader and the read-ahead ring that can stand behind it. Reads
 * drain buffer_ and call refill, which takes bytes from the cache when one is on and from
 * fill_buffer otherwise. The cache has its own thread, which copies from a cloned stream into the
 * ring, while the reader moves only the read position. A seek changes that position, and the fill
 * thread then decides whether the source has to move too.
 */
#include "engine/stream.h"

#include <algorithm>
#include <cstring>

#include "engine/stream_cache.h"
#include "platform/tick.h"

namespace engine {

stream::stream(const char* const* protocols) : protocols_(protocols) {}

stream::~stream() = default;

// The base version only prepares an empty buffer, so the first read refills. It leaves pos_ and
// eof_ alone; eof_ starts out true, and a cached refill delivers nothing until it is cleared.
int stream::open(const char* url, int* type_out, int flags, const cancel_token& token) {
    (void)url; (void)type_out; (void)flags; (void)token;
    buf_size_ = buffer_capacity;
    buffer_.assign(buffer_capacity, 0);
    buf_pos_ = buf_len_ = 0;
    return 1;
}

int stream::close() {
    disable_cache();
    buffer_.clear();
    buffer_.shrink_to_fit();
    buf_size_ = buf_pos_ = buf_len_ = 0;
    return 1;
}

int stream::fill_buffer(uint8_t* buf, int size) {
    (void)buf; (void)size;
    return 0;
}

int stream::write(const void* buf, int n) {
    (void)buf; (void)n;
    return -1;
}

int stream::read_direct(void* buf, int n) {
    (void)buf; (void)n;
    return 0;
}

int stream::seek_long(int64_t pos) {
    (void)pos;
    return 0;
}

std::unique_ptr<stream> stream::clone() { return nullptr; }

bool stream::refill() {
    if (buffer_.empty()) return false;
    if (cache_) {
        if (eof_) return false;
        // Cached refills take just 4 bytes at a time. A shorter count is still delivered, and the
        // end is reported on the next call.
        const int got = cache_->read(buffer_.data(), stream_cache::sector_size);
        buf_pos_ = 0;
        buf_len_ = got;
        pos_ += got;
        if (got <= 0) {
            eof_ = true;
            return false;
        }
        return true;
    }
    // Neither pos_ nor eof_ is changed on this path. For tell() to be right, fill_buffer itself
    // has to advance pos_ by what it read.
    const int got = fill_buffer(buffer_.data(), buf_size_);
    buf_pos_ = 0;
    buf_len_ = std::max(got, 0);
    return got > 0;
}

int stream::read(void* buf, int n) {
    auto* out = static_cast<uint8_t*>(buf);
    int total = 0;
    while (total < n) {
        if (buf_pos_ >= buf_len_ && !refill()) break;
        const int take = std::min(n - total, buf_len_ - buf_pos_);
        std::memcpy(out + total, buffer_.data() + buf_pos_, static_cast<size_t>(take));
        buf_pos_ += take;
        total += take;
    }
    return total;
}

int stream::read_char() {
    if (buf_pos_ >= buf_len_ && !refill()) return end_char;
    return buffer_[static_cast<size_t>(buf_pos_++)];
}

// At the end the missing bytes count as -256 folded into the value; callers
// test eof().
uint32_t stream::read_le32() {
    // Each byte is read in a statement of its own because the operands of | have no fixed
    // evaluation order. Bytes 01 02 00 00 give 513.
    uint32_t v = static_cast<uint32_t>(read_char());
    v |= static_cast<uint32_t>(read_char()) << 8;
    v |= static_cast<uint32_t>(read_char()) << 16;
    v |= static_cast<uint32_t>(read_char()) << 24;
    return v;
}

uint32_t stream::read_be16() {
    // A missing byte sets all the bits above the low eight, so a truncated value exceeds 65535 and
    // cannot pass for a real one.
    uint32_t v = static_cast<uint32_t>(read_char()) << 8;
    v |= static_cast<uint32_t>(read_char());
    return v;
}

uint32_t stream::read_be32() {
    uint32_t v = static_cast<uint32_t>(read_char()) << 24;
    v |= static_cast<uint32_t>(read_char()) << 16;
    v |= static_cast<uint32_t>(read_char()) << 8;
    v |= static_cast<uint32_t>(read_char());
    return v;
}

int stream::seek(int64_t pos) {
    if (!cache_) return seek_long(pos);
    // The cache reads whole sectors: land on the sector, then step into it.
    const int64_t aligned = pos - pos % stream_cache::sector_size;
    // For pos 10 the cache goes to 8, refill brings pos_ to 12 with 4 bytes buffered, and buf_pos_
    // 2 makes tell() return 10. eof_ must be cleared before refill, which would otherwise give up
    // at once.
    cache_->seek_to(aligned);
    pos_ = aligned;
    eof_ = false;
    buf_pos_ = buf_len_ = 0;
    refill();
    // Valid only after refill, which waits until the fill thread has delivered bytes or reported
    // an end.
    if (cache_->seek_failed()) return 0;
    const int rest = static_cast<int>(pos - aligned);
    // In a 10-byte source, seeking to 10 succeeds with rest 2 of 2 buffered bytes, while 11 fails.
    if (rest > buf_len_) return 0;
    buf_pos_ = rest;
    return 1;
}

int stream::cache_fill_percent() {
    if (!cache_) return -1;
    return cache_->fill_percent();
}

int stream::enable_cache(const cancel_token& token) {
    if (cache_) return 1;
    std::unique_ptr<stream> source = clone();
    if (!source) return 0;
    // A network clone without a connection has nothing to read from.
    if (source->type() != type_file && source->socket() <= 0) return 0;
    auto cache = std::make_unique<stream_cache>(std::move(source), type_);
    // The buffer still holds the bytes before pos_; the cache goes on from there.
    cache->seek_to(pos_);
    // start takes its initial positions from the seek above, so the order matters. The first fill
    // step then sees the reader inside the ring and does not seek, so the clone must already
    // deliver from pos_. On failure the local cache is destroyed, which stops its thread.
    if (!cache->start(token)) return 0;
    cache_ = std::move(cache);
    return 1;
}

void stream::disable_cache() { cache_.reset(); }

bool stream::seek_failed() const { return cache_ && cache_->any_seek_failed(); }

// ---------------------------------------------------------------------------

stream_cache::stream_cache(std::unique_ptr<stream> source, int source_type)
    : source_(std::move(source)), source_type_(source_type), ring_(static_cast<size_t>(ring_size)) {}

stream_cache::~stream_cache() {
    // The flag is set before the wake-up so that the woken thread sees it. interrupt releases a
    // blocked read, and close waits for the join because the thread may still be using the source.
    stopping_.store(true);
    wake_.Set();
    if (source_) source_->interrupt();
    thread_.Join();
    if (source_) source_->close();
}

bool stream_cache::start(const cancel_token& token) {
    const int64_t pos = read_.load();
    // All three positions must be equal before the thread starts: this is an empty ring whose
    // index 0 stands for pos.
    min_ = max_ = offset_ = pos;
    if (!thread_.Start("stream cache", [this] { run(); })) return false;
    for (;;) {
        if (max_.load() - read_.load() >= prefill || ended()) return true;
        if (token.pending()) return false;
        platform::Sleep(10);
    }
}

void stream_cache::run() {
    while (!stopping_.load()) {
        if (fill_step() != 0) continue;
        // The reader frees room without signalling, so the timeout is what finds it. The thread
        // also keeps looping after the end, since a later seek can make it useful again.
        if (wake_.Wait(50) == platform::WAIT_OBJECT_0) ++woken_waits_;
        ++idle_waits_;
    }
}

int stream_cache::fill_step() {
    const int64_t read = read_.load();
    const uint64_t generation = generation_.load();
    int64_t min = min_.load();
    int64_t max = max_.load();
    if (read < min || read > max) {
        // Outside the ring: start again at the reader, unless a network
        // stream can simply read on to it (reconnecting costs more).
        const bool network = source_type_ == stream::type_network || source_type_ == stream::type_live;
        // With a network max of 100000, a reader at 150000 is reached by reading on, while one at
        // 170000 is past 165536 and forces a seek. Other sources seek whenever the reader is
        // outside.
        if (!network || read < min || read >= max + seek_limit) {
            {
                std::lock_guard<std::mutex> hold(ring_lock_);
                max_ = read;
                offset_ = read;
                min_ = read;
            }
            min = max = read;
            if (source_->eof()) source_->set_eof(false);
            if (source_->seek_long(read) != 1) {
                // Nothing more can come: the reader must learn that the seek
                // failed, not take it for the end of the stream.
                any_seek_failed_.store(true, std::memory_order_release);
                std::lock_guard<std::mutex> hold(ring_lock_);
                if (generation == generation_.load()) {
                    // Set before eof_, so a reader that sees the end through ended() also sees
                    // that a seek caused it.
                    seek_failed_.store(true, std::memory_order_release);
                    eof_.store(true, std::memory_order_release);
                }
                return 0;
            }
        }
    }
    const int64_t back = std::max<int64_t>(read - min, 0);
    const int64_t ahead = std::max<int64_t>(max - read, 0);
    min_ahead_ = std::min(min_ahead_, ahead);
    // Up to 64 KB behind the reader is kept for short backward seeks. With 40000 bytes ahead and
    // 80000 behind, 131072 - 40000 - 65536 leaves 25536.
    int64_t space = ring_size - ahead - std::min(back, back_size);
    if (space < fill_limit) return 0;
    int64_t at = (max - offset_.load()) % ring_size;
    if (at < 0) at += ring_size;
    // One step stays within a contiguous piece of the ring and the 16-byte chunk.
    space = std::min({space, ring_size - at, static_cast<int64_t>(4 * sector_size)});

    uint8_t chunk[4 * sector_size];
    // The source may block, so it is read into a local chunk without ring_lock_, and the reader
    // can go on using buffered bytes.
    const int got = source_->fill_buffer(chunk, static_cast<int>(space));
    std::lock_guard<std::mutex> hold(ring_lock_);
    if (got <= 0) {
        // A seek since this step began asked for other bytes: the end
        // found here is not the reader's.
        if (generation == generation_.load()) eof_.store(true, std::memory_order_release);
        return 0;
    }
    // The bytes about to be overwritten leave the ring first.
    min_ = std::max(min_.load(), read + got + ahead - ring_size);
    std::memcpy(ring_.data() + at, chunk, static_cast<size_t>(got));
    max_ = max + got;
    // The ring end was reached exactly, so index 0 now stands for the next file byte.
    if (at + got >= ring_size) offset_ = offset_.load() + ring_size;
    return got;
}

int stream_cache::read(uint8_t* buf, int n) {
    int total = 0;
    while (total < n) {
        {
            std::lock_guard<std::mutex> hold(ring_lock_);
            const int64_t read = read_.load();
            const int64_t min = min_.load();
            const int64_t max = max_.load();
            if (read < max && read >= min) {
                // Bytes from before the last wrap give a negative remainder: with offset_ 131072,
                // position 131000 gives -72, corrected to index 131000.
                int64_t at = (read - offset_.load()) % ring_size;
                if (at < 0) at += ring_size;
                const int64_t take = std::min({max - read, ring_size - at, static_cast<int64_t>(n - total)});
                std::memcpy(buf + total, ring_.data() + at, static_cast<size_t>(take));
                read_ = read + take;
                total += static_cast<int>(take);
                continue;
            }
        }
        // The lock is released by now, so the fill thread can add bytes during the sleep.
        if (ended() || stopping_.load()) break;
        platform::Sleep(10);
    }
    return total;
}

void stream_cache::seek_to(int64_t pos) {
    {
        std::lock_guard<std::mutex> hold(ring_lock_);
        // The ring is left as it is, so a target still inside it is served without moving the
        // source. Raising generation_ lets a fill step already under way recognise that its end is
        // outdated.
        read_.store(pos);
        eof_.store(false, std::memory_order_release);
        seek_failed_.store(false, std::memory_order_release);
        ++generation_;
    }
    wake_.Set();
}

int stream_cache::fill_percent() const {
    if (ended()) return -2;
    // After a seek past max_ the difference is negative and counts as 0. With 65536 bytes ahead
    // the result is 50.
    const int64_t ahead = std::max<int64_t>(max_.load() - read_.load(), 0);
    return static_cast<int>(ahead * 100 / ring_size);
}

}  // namespace engine
