// Monkey's Audio over libavformat's APE reader and libavcodec's APE decoder,
// built into the codec module that the engine loads on first use.
#include "platform/codec/ape_decompress.h"
#include "platform/codec/codec_module.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace platform::codec {

namespace {

// Everything one open file needs, shared by Open, GetData and Seek. Frames are decoded whole into
// fifo and handed out in whatever block counts the caller asks for. fifo_at counts single samples,
// not blocks: in stereo it moves by 2 for each block.
struct LavApe {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    int sample_rate = 0;
    int64_t total_blocks = 0;
    int64_t file_size = 0;
    int64_t bit_rate = 0;
    std::vector<int16_t> fifo;  // decoded, interleaved, not yet handed out
    size_t fifo_at = 0;
    int64_t fifo_block = 0;     // block number of fifo[fifo_at]
    bool ended = false;

    // The free calls accept null pointers, so an object that Open left half set up can be
    // destroyed too.
    ~LavApe() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Gives one sample as 16 bits whatever format the decoder delivers. Planar frames hold one
    // array per channel, indexed by i alone; packed frames hold a single array, where block 5 of
    // channel 1 in stereo is index 5 * 2 + 1 = 11.
    int16_t sample(const AVFrame* f, int ch, int i) const {
        const auto fmt = static_cast<AVSampleFormat>(f->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        const int index = planar ? i : i * channels + ch;
        const uint8_t* base = f->extended_data[planar ? ch : 0];
        switch (av_get_packed_sample_fmt(fmt)) {
        // Unsigned 8-bit audio is centred on 128: 128 becomes 0, 0 becomes -32768 and 255 becomes
        // 32512.
        case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((base[index] - 128) << 8);
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[index];
        // Keeps the upper 16 of the 32 bits.
        case AV_SAMPLE_FMT_S32: return static_cast<int16_t>(reinterpret_cast<const int32_t*>(base)[index] >> 16);
        default: return 0;
        }
    }

    // Decodes the next frame onto the fifo; false at the end.
    bool decode_more() {
        // Asks the decoder for a frame first and feeds it a packet only when none comes, so frames
        // still held inside are taken before more of the file is read.
        while (!ended) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                // Drops the samples already handed out, so the fifo does not grow with the length
                // of the file.
                if (fifo_at > 0) {
                    fifo.erase(fifo.begin(), fifo.begin() + static_cast<long>(fifo_at));
                    fifo_at = 0;
                }
                for (int i = 0; i < frame->nb_samples; ++i)
                    for (int c = 0; c < channels; ++c) fifo.push_back(sample(frame, c, i));
                return true;
            }
            if (r == AVERROR_EOF) {
                ended = true;
                return false;
            }
            if (av_read_frame(format, packet) < 0) {
                // End of file: the null packet starts draining, after which the decoder gives its
                // remaining frames and then AVERROR_EOF, which ends the loop.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return false;
    }
};

// *error stays 1 on every early return, and whatever was allocated by then is released by the
// LavApe destructor.
bool Open(LavApe& d, const char* path, int* error) {
    *error = 1;
    const AVInputFormat* ape = av_find_input_format("ape");
    // Naming the format keeps libavformat from guessing one from the content.
    if (!ape || avformat_open_input(&d.format, path, ape, nullptr) < 0) return false;
    if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d.stream < 0) return false;
    AVStream* st = d.format->streams[d.stream];
    if (st->codecpar->codec_id != AV_CODEC_ID_APE) return false;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_APE);
    if (!decoder) return false;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, st->codecpar) < 0) return false;
    if (avcodec_open2(d.codec, decoder, nullptr) < 0) return false;
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.packet || !d.frame) return false;
    d.channels = st->codecpar->ch_layout.nb_channels;
    d.sample_rate = st->codecpar->sample_rate;
    if (d.channels <= 0 || d.sample_rate <= 0) return false;
    // The duration is converted from time_base units to sample frames. When it is unknown
    // total_blocks stays 0, which Seek takes as having no upper limit.
    if (st->duration > 0)
        d.total_blocks = av_rescale_q(st->duration, st->time_base, AVRational{1, d.sample_rate});
    d.file_size = d.format->pb ? avio_size(d.format->pb) : 0;
    d.bit_rate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : d.format->bit_rate;
    *error = 0;
    return true;
}

class LavApeDecompress final : public ApeDecompress {
public:
    int64_t GetInfo(int id) const override;
    int GetData(uint8_t* buf, int blocks, int* retrieved) override;
    int Seek(int64_t block) override;

    LavApe d;
};

}  // namespace

int64_t LavApeDecompress::GetInfo(int id) const {
    // Multiplied before dividing to keep the milliseconds: 66150 blocks at 44100 Hz give 1500.
    // Open has already refused a rate of 0.
    const int64_t length_ms = d.total_blocks * 1000 / d.sample_rate;
    switch (id) {
    case info_sample_rate: return d.sample_rate;
    case info_channels: return d.channels;
    case info_block_align: return 2 * d.channels;
    case info_format_tag: return 1;
    case info_input_byte_rate:
        if (d.bit_rate > 0) return d.bit_rate / 8;
        // Without a bit rate the average comes from the file size: 600000 bytes over 1500 ms are
        // 400000 bytes per second.
        return length_ms > 0 ? d.file_size * 1000 / length_ms : 0;
    case info_length_ms: return length_ms;
    case info_total_blocks: return d.total_blocks;
    default: return 0;
    }
}

// Alternates between copying from the fifo and refilling it until the request is met or decoding
// ends. The result is 0 even then; a *retrieved below blocks is the sign of the end.
int LavApeDecompress::GetData(uint8_t* buf, int blocks, int* retrieved) {
    int got = 0;
    while (got < blocks) {
        const size_t ready = (d.fifo.size() - d.fifo_at) / static_cast<size_t>(d.channels);
        if (ready == 0) {
            if (!d.decode_more()) break;
            continue;
        }
        const size_t n = std::min(ready, static_cast<size_t>(blocks - got));
        std::memcpy(buf + static_cast<size_t>(got) * 2 * d.channels, d.fifo.data() + d.fifo_at, n * 2 * d.channels);
        d.fifo_at += n * d.channels;
        d.fifo_block += static_cast<int64_t>(n);
        got += static_cast<int>(n);
    }
    *retrieved = got;
    return 0;
}

// Jumps to a point at or before the block, then decodes forward to the exact one, leaving the fifo
// positioned for the next GetData.
int LavApeDecompress::Seek(int64_t block) {
    if (block < 0 || (d.total_blocks > 0 && block >= d.total_blocks)) return 1;
    AVStream* st = d.format->streams[d.stream];
    const int64_t ts = av_rescale_q(block, AVRational{1, d.sample_rate}, st->time_base);
    if (av_seek_frame(d.format, d.stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return 1;
    // Removes what the decoder held from the old position, and lets it take packets again if it
    // had been drained. The fifo and ended are reset for the same reason.
    avcodec_flush_buffers(d.codec);
    d.fifo.clear();
    d.fifo_at = 0;
    d.ended = false;
    // Find where decoding resumed, then discard up to the block asked for.
    if (!d.decode_more()) return 1;
    int64_t at = d.frame->pts != AV_NOPTS_VALUE ? av_rescale_q(d.frame->pts, st->time_base, AVRational{1, d.sample_rate}) : 0;
    // Skips frames that end at or before the block. With 4608-block frames, the first at 70000,
    // and block 75000 wanted: the first ends at 74608 and is dropped, the next starts there, and
    // fifo_at becomes 392 * channels. Clearing before each decode keeps fifo.size() equal to one
    // frame, which the sums depend on.
    while (at + static_cast<int64_t>(d.fifo.size() / d.channels) <= block) {
        at += static_cast<int64_t>(d.fifo.size() / d.channels);
        d.fifo.clear();
        if (!d.decode_more()) return 1;
    }
    d.fifo_at = static_cast<size_t>(std::max<int64_t>(0, block - at)) * d.channels;
    d.fifo_block = block;
    return 0;
}

}  // namespace platform::codec

// The caller owns the returned object and destroys it through ApeDecompress's virtual destructor.
extern "C" platform::codec::ApeDecompress* orvo_av_open_ape(const char* path, int* error) {
    auto ape = std::make_unique<platform::codec::LavApeDecompress>();
    if (!platform::codec::Open(ape->d, path, error)) return nullptr;
    return ape.release();
}
