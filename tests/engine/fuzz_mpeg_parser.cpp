// libFuzzer target: the MPEG audio parser and decoder component on arbitrary
// bytes served by a stream in memory: probe, packets, decoding, length,
// position and a seek.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/decoders/decoder_mpg.h"
#include "engine/demuxer.h"
#include "engine/parsers/demux_mp3.h"
#include "engine/stream.h"

namespace {

const char* const kProtocols[] = {"memory", nullptr};

// Serves the caller's bytes without copying them, so the array must outlive the stream. pos_ is
// the offset just after the last byte handed out, not the reader's own position inside the buffer.
class memory_stream : public engine::stream {
public:
    memory_stream(const uint8_t* data, size_t size) : stream(kProtocols), data_(data), size_(static_cast<int64_t>(size)) {
        type_ = type_file;
    }
    int open(const char* url, int* type_out, int flags, const engine::cancel_token& token) override {
        stream::open(url, type_out, flags, token);
        start_pos_ = pos_ = 0;
        end_pos_ = size_;
        eof_ = false;
        return 1;
    }
    int fill_buffer(uint8_t* buf, int size) override {
        // With size_ 1000, pos_ 900 and size 256, got is 100, pos_ becomes 1000 and eof_ is set
        // together with the last bytes; a further call returns 0.
        const int got = static_cast<int>(std::clamp<int64_t>(size_ - pos_, 0, size));
        if (got > 0) std::memcpy(buf, data_ + pos_, static_cast<size_t>(got));
        pos_ += got;
        buf_pos_ = 0;
        buf_len_ = got;
        eof_ = pos_ >= size_;
        return got;
    }
    int seek_long(int64_t pos) override {
        // Buffered bytes belong to the old position, so they are dropped even when the seek fails.
        // A target equal to size_ succeeds with eof_ clear; the next fill returns 0 and sets it.
        buf_pos_ = buf_len_ = 0;
        if (pos < 0 || pos > size_) {
            pos_ = size_;
            eof_ = true;
            return 0;
        }
        pos_ = pos;
        eof_ = false;
        return 1;
    }
    int reset(void*) override { return seek(0); }

private:
    const uint8_t* data_;
    int64_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    memory_stream st(data, size);
    st.open("memory:fuzz", nullptr, 0, {});
    engine::demux_context ctx(&st, "memory:fuzz");
    engine::demux_mp3 parser;
    if (parser.probe(&ctx, {}) != engine::demux_mp3::type_number || !parser.open({})) return 0;
    engine::audio_header* sh = ctx.audio->sh;
    double length = 0;
    int percent = 0;
    parser.control(engine::demux_ctrl_get_length, &length);
    engine::decoder_mpg dec;
    if (dec.preinit(sh) == 1 && dec.init({}) == 1) {
        std::vector<uint8_t> buf(engine::decoder_mpg::out_buffer_bytes);
        // The second round decodes from where the first round's seek landed; its own seek back to
        // 0 is followed by no decoding. The cap of 200 calls a round bounds the work per input.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 200 && !sh->ds->eof; ++i) dec.decode(buf.data(), 0, static_cast<int>(buf.size()));
            parser.control(engine::demux_ctrl_get_percent, &percent);
            parser.seek(round == 0 ? 0.05f : 0.0f, 0.0f, engine::seek_absolute);
        }
        dec.uninit();
    }
    parser.close();
    return 0;
}
