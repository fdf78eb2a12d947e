// Container parsing: the abstract parser `demuxer`, the context one open file
// owns (`demux_context`), the packet queue (`demux_stream`) and the audio
// stream header (`audio_header`) that parsers fill and decoders consume.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cancel_token.h"

namespace engine {

class stream;
class demuxer;
class filter_chain;
struct demux_context;
struct audio_header;

// "No time stamp" for 64-bit float times (-2^63).
constexpr double no_pts = -9223372036854775808.0;

// Sample format numbers shared by decoders, filters and outputs.
constexpr int sample_format_s16le = 9;

struct demux_packet {
    explicit demux_packet(int length);
    // `length` bytes followed by 8 zero bytes, so decoders may read a little past the end.
    std::vector<uint8_t> data;
    int len = 0;
    double pts = 0;  // 0 = none
    int64_t pos = 0;
    int flags = 0;   // key-frame flags
    // Ogg: the packet's granule position (-1 when it has none) and whether it
    // is the stream's last, which the decoder needs to cut the final block.
    int64_t granule = -1;
    bool last = false;
};

// The packet queue of one container stream.
struct demux_stream {
    // Queues the packet and counts it.
    void add(std::unique_ptr<demux_packet> packet);
    // Makes the next packet current, asking the parser for more when the
    // queue is empty: 1, or 0 at the end (the end flag is then set).
    int fill();
    // Copies up to n bytes of packet data across packets (buf null skips).
    int read(void* buf, int n);
    // The rest of the current packet or the whole next one; -1 at the end.
    int get_packet(uint8_t** data);
    // As get_packet; *pts is the packet's time when its data starts here and
    // the time is not 0, else no_pts.
    int get_packet_pts(uint8_t** data, double* pts);
    // Bytes since the last time stamp.
    int64_t tell_pts() const { return pts_bytes + buffer_pos - buffer_len; }
    // Drops every packet and resets the counters and times.
    void free();
    bool empty() const { return queue.empty(); }

    int buffer_pos = 0;       // read point inside the current packet's data
    int buffer_len = 0;       // length of the current packet's data
    uint8_t* buffer = nullptr;
    double pts = 0;           // time of the last packet that had one
    int64_t pts_bytes = 0;    // bytes taken since it was set
    bool eof = false;
    int64_t pos = 0;          // file position of the current packet
    int64_t dpos = 0;         // total bytes taken
    int pack_no = 0;          // packets taken
    bool keyframe = false;
    int packs = 0;            // queued packets
    int64_t bytes = 0;        // queued bytes
    std::deque<std::unique_ptr<demux_packet>> queue;
    std::unique_ptr<demux_packet> current;
    int id = -1;              // container stream number, -1 until chosen
    demux_context* ctx = nullptr;
    std::unique_ptr<demux_packet> partial;  // partial packet (ASF)
    int asf_seq = -1;
    audio_header* sh = nullptr;
};

// The WAVEFORMATEX fields.
struct wave_format {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    std::vector<uint8_t> extra;  // its size is the record's extra size
};

// The stream header shared by parser and decoder.
struct audio_header {
    demux_stream* ds = nullptr;
    uint32_t format = 0;  // a wave format tag or a four-character code
    bool handed_to_decoder = false;
    double pts = 0;       // presentation time of the decoded output, seconds
    int sample_format = sample_format_s16le;
    int sample_rate = 0;
    int bytes_per_sample = 2;
    int channels = 0;
    int out_bytes_per_sec = 0;
    int in_bytes_per_sec = 0;
    // Undecoded input kept by decoders that buffer it.
    std::vector<uint8_t> in_buffer;
    int in_len = 0;
    int in_size = 0;
    // The play loop's decode buffer.
    std::vector<uint8_t> out_buffer;
    int out_len = 0;
    int out_size = 0;
    filter_chain* chain = nullptr;
    wave_format wf;
    std::vector<uint8_t> codec_extra;
    double last_pts = no_pts;  // time of the last packet with a time stamp
    int64_t bytes_since_pts = 0;
    bool vbr = false;
    bool resync = false;
    int codec_id = 0;

    // Gives back both buffers when a decoder lets go of the stream.
    void release_buffers() {
        in_buffer.clear();
        in_len = 0;
        out_buffer.clear();
        out_len = 0;
    }
};

// Private data a parser keeps in the context; freed with it.
struct demux_private {
    virtual ~demux_private() = default;
};

// One opened file: the parser serving it, its queues, headers and tags.
struct demux_context {
    // start and end come from the stream.
    demux_context(stream* s, const char* url);
    ~demux_context();
    demux_context(const demux_context&) = delete;
    demux_context& operator=(const demux_context&) = delete;

    // A zeroed header in slot `id` (0-255), or null when the slot is taken.
    audio_header* new_header(int id);
    audio_header* header(int id) const;
    // The value of the first tag whose name equals `name` over name's length,
    // case ignored; null when none.
    const char* get_tag(const char* name) const;
    // Replaces the value of the tag found as above, or appends a tag.
    void set_tag(const char* name, const char* value);
    // Forgets what a rejected parser left behind (headers, queues, tags,
    // private data), so the next candidate starts clean.
    void clear_parser_state();

    demuxer* parser = nullptr;
    int64_t filepos = 0;
    int64_t movi_start = 0;
    int64_t movi_end = 0;
    stream* st = nullptr;
    int type = 0;
    bool seekable = true;
    std::unique_ptr<demux_stream> audio;
    std::unique_ptr<demux_stream> audio2;  // ASF partial packets
    std::array<std::unique_ptr<audio_header>, 256> headers;
    std::unique_ptr<demux_private> priv;
    std::vector<std::pair<std::string, std::string>> tags;
    std::string url;
};

// Seek flags.
constexpr int seek_absolute = 1;
constexpr int seek_fraction = 2;
// Control commands.
constexpr int demux_ctrl_get_length = 10;   // result: double seconds; answer 1 exact, 2 estimated
constexpr int demux_ctrl_get_percent = 11;  // result: int

// Whole seconds of a parser's length; one that does not fit (a server's wild
// Content-Length, a damaged header) is unknown, 0, never negative.
inline int32_t whole_seconds(double seconds) {
    if (!(seconds >= 0) || seconds >= 2147483648.0) return 0;
    return static_cast<int32_t>(seconds);
}

// Bytes a second of PCM for a header's fields; a damaged header's product
// that does not fit an int is clamped, never overflowed.
inline int pcm_bytes_per_second(int64_t bits, int64_t channels, int64_t rate) {
    if (bits <= 0 || channels <= 0 || rate <= 0) return 0;
    const int64_t bytes = bits * channels * rate / 8;  // each factor below 2^32 / 2^16
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

// A container parser. One object per class is registered and serves one
// opened file at a time; the context belongs to whoever chose the parser
// (the player or the tag reader) and is destroyed by it after close().
class demuxer {
public:
    explicit demuxer(int type) : type_(type) {}
    virtual ~demuxer() = default;
    demuxer(const demuxer&) = delete;
    demuxer& operator=(const demuxer&) = delete;

    // Looks at the context's stream: the type number when this parser reads
    // it, else 0. An accepting probe keeps the context.
    virtual int probe(demux_context* ctx, const cancel_token& token) = 0;
    // Queues at least one packet on the queue: 1, or 0 at the end.
    virtual int fill_buffer(demux_stream* ds) = 0;
    // The context on success, null on failure.
    virtual demux_context* open(const cancel_token& token) = 0;
    // Writes changed tags and lets go of the context.
    virtual void close() = 0;
    // Base: empties the queue and the header's buffers and sets the header's
    // time to 0; 1 when seekable. A parser sets the header's time to where
    // it landed: the player's position counts on from there.
    virtual int seek(float seconds, float delay, int flags);
    virtual int control(int cmd, void* result) = 0;
    // Seconds: control 10, else from the byte rate.
    virtual double get_length();
    virtual const char* get_tag(const char* name);
    virtual int set_tag(const char* name, const char* value);
    int type() const { return type_; }
    virtual int write_tags() { return 0; }
    // Inserts `growth` bytes of room at `offset`, moving the rest of the file.
    int move_data(int64_t growth, int64_t offset);

    demux_context* context() const { return ctx_; }

protected:
    demux_context* ctx_ = nullptr;
    bool tags_changed_ = false;
    int type_;
};

}  // namespace engine
