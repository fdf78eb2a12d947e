// The read-ahead cache of a stream: a 128 KB ring that a fill thread keeps
// topped up from a clone of the stream while the play thread reads from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/cancel_token.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace engine {

class stream;

class stream_cache {
public:
    static constexpr int64_t ring_size = 0x20000;
    static constexpr int64_t prefill = 0x10000;
    static constexpr int64_t seek_limit = 0x10000;
    static constexpr int sector_size = 4;
    static constexpr int64_t back_size = ring_size / 2;
    static constexpr int64_t fill_limit = 8 * sector_size;

    // Takes the clone it reads from; `source_type` is the owning stream's type.
    stream_cache(std::unique_ptr<stream> source, int source_type);
    ~stream_cache();  // stops the fill thread

    // Starts the fill thread and waits until the prefill lies ahead of the
    // reader or the source ended; false when the token gave up the wait.
    bool start(const cancel_token& token);
    // Copies up to n bytes from the read position, waiting for the filler;
    // short only when the source ended (or the cache is stopping).
    int read(uint8_t* buf, int n);
    // Moves the read position to `pos` and forgets an earlier end (the
    // owner refills afterwards).
    void seek_to(int64_t pos);
    bool ended() const { return eof_.load(std::memory_order_acquire); }
    // True when the source could not go where the reader last asked: what
    // ended then was not the stream but the seek.
    bool seek_failed() const { return seek_failed_.load(std::memory_order_acquire); }
    // True once any seek of the source failed.
    bool any_seek_failed() const { return any_seek_failed_.load(std::memory_order_acquire); }
    // Percent of the ring ahead of the reader, -2 once the source ended.
    int fill_percent() const;

    // One step of the fill thread: the bytes added to the ring, 0 when the
    // ring is full or the source gave nothing. Public for the tests.
    int fill_step();
    int64_t min_position() const { return min_.load(); }
    int64_t max_position() const { return max_.load(); }
    int64_t read_position() const { return read_.load(); }
    // The fill thread's waits for room in the ring, and how many of them a
    // wake-up (a seek or the stop) ended early. For the tests.
    uint64_t idle_waits() const { return idle_waits_.load(); }
    uint64_t woken_waits() const { return woken_waits_.load(); }

private:
    void run();

    std::unique_ptr<stream> source_;
    const int source_type_;
    std::vector<uint8_t> ring_;
    // The ring holds the file bytes [min_, max_); offset_ is the file
    // position of ring index 0. The filler alone moves max_, offset_ and min_
    // (a restart moves all three); the reader alone moves read_. Ring
    // contents and the positions change together under ring_lock_.
    std::mutex ring_lock_;
    std::atomic<int64_t> min_{0};
    std::atomic<int64_t> max_{0};
    std::atomic<int64_t> offset_{0};
    std::atomic<int64_t> read_{0};
    std::atomic<bool> eof_{false};
    std::atomic<bool> seek_failed_{false};
    std::atomic<bool> any_seek_failed_{false};
    std::atomic<uint64_t> generation_{0};  // counts seeks
    int64_t min_ahead_ = ring_size;  // smallest amount ever found ahead (kept for diagnostics)
    std::atomic<bool> stopping_{false};
    // Auto-reset: a wake-up ends one wait, so a full ring is waited on again.
    platform::Event wake_{false, false};
    std::atomic<uint64_t> idle_waits_{0};
    std::atomic<uint64_t> woken_waits_{0};
    platform::Thread thread_;
};

}  // namespace engine
