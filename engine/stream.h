// Byte streams: the buffered, seekable source every container parser reads
// from, with byte and integer readers and an optional read-ahead cache that a
// thread of its own fills (used by network streams).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cancel_token.h"

namespace engine {

class stream_cache;

class stream {
public:
    // Stream types.
    static constexpr int type_unknown = -1;
    static constexpr int type_file = 0;      // files and CD
    static constexpr int type_network = 1;   // HTTP before it is opened
    static constexpr int type_live = 2;      // an opened HTTP stream
    static constexpr int buffer_capacity = 2352;  // one CD sector
    static constexpr int end_char = -256;    // read_char at the end

    // `protocols`: the zero-terminated list of names this stream serves
    // ("local_file", "http", "cd"); the list must outlive the stream.
    explicit stream(const char* const* protocols);
    virtual ~stream();
    stream(const stream&) = delete;
    stream& operator=(const stream&) = delete;

    // Copies up to n bytes; short only at the end of the stream.
    virtual int read(void* buf, int n);
    // Through the cache when there is one, else seek_long.
    virtual int seek(int64_t pos);
    virtual int reset(void* arg) = 0;
    // Base: allocates the buffer. Returns 1 on success.
    virtual int open(const char* url, int* type_out, int flags, const cancel_token& token);
    // Base: switches the cache off and frees the buffer.
    virtual int close();
    virtual int rewind() { return seek(0); }
    // Reads up to size bytes of the source into buf; the count, 0 at the end.
    virtual int fill_buffer(uint8_t* buf, int size);
    int read_char();
    uint32_t read_le32();
    uint32_t read_be16();
    uint32_t read_be32();
    int skip(int64_t n) { return seek(tell() + n); }
    // Writes at the current file position: 1 when all was written.
    virtual int write(const void* buf, int n);
    // Reads past the buffer straight from the source.
    virtual int read_direct(void* buf, int n);
    // Percent of the cache ring ahead of the reader, -2 once the cached
    // source ended; -1 for a stream that has no cache at all.
    virtual int cache_fill_percent();

    int64_t start_position() const { return start_pos_; }
    void set_end_position(int64_t end) { end_pos_ = end; }
    int64_t end_position() const { return end_pos_; }
    int64_t tell() const { return pos_ + buf_pos_ - buf_len_; }
    void set_position(int64_t pos) { pos_ = pos; }
    int64_t position() const { return pos_; }
    bool eof() const { return eof_; }
    void set_eof(bool eof) { eof_ = eof; }
    int socket() const { return socket_; }
    void set_socket(int fd) { socket_ = fd; }
    int type() const { return type_; }
    void set_type(int type) { type_ = type; }
    void set_buffer_position(int p) { buf_pos_ = p; }
    int buffer_position() const { return buf_pos_; }
    void set_buffer_length(int n) { buf_len_ = n; }
    int buffer_length() const { return buf_len_; }
    uint8_t* buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }
    const char* const* protocols() const { return protocols_; }

    // A second stream on the same source, for the cache to read from; null
    // when the stream cannot be cloned.
    virtual std::unique_ptr<stream> clone();
    // Starts the 128 KB read-ahead cache and waits until 64 KB lie ahead of
    // the reader, the source ended or the token reports a pending command.
    // 0 when the cache cannot be made or the wait was given up.
    int enable_cache(const cancel_token& token = {});
    void disable_cache();
    bool has_cache() const { return cache_ != nullptr; }
    // True once the cache's source could not serve a seek: the stream then
    // ended short of what was asked, a failure rather than an end.
    bool seek_failed() const;
    // Moves the source itself to pos: 1, or 0 when it cannot.
    virtual int seek_long(int64_t pos);
    // Wakes a read that blocks in the source (a receive on a socket), so a
    // cache's fill thread can stop; the default has nothing to wake.
    virtual void interrupt() {}

protected:
    int type_ = type_unknown;
    const char* const* protocols_;
    int64_t pos_ = 0;        // file position just after the bytes in the buffer
    int64_t start_pos_ = 0;  // first byte of the content
    int64_t end_pos_ = 0;    // its size, 0 when unknown
    bool eof_ = true;
    int socket_ = -1;
    int buf_pos_ = 0;
    int buf_len_ = 0;
    int buf_size_ = 0;
    std::vector<uint8_t> buffer_;

private:
    // Refills the buffer from the cache or the source; false at the end.
    bool refill();
    std::unique_ptr<stream_cache> cache_;
};

}  // namespace engine
