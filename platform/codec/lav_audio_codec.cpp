// Block decoders over libavcodec, built into the codec module that the
// engine loads on first use (see codec_module.h).
#include "platform/codec/audio_codec.h"
#include "platform/codec/codec_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace platform::codec {

namespace {

// The kind crosses the module boundary as an int, so a value outside the enum can arrive; it ends
// as AV_CODEC_ID_NONE, for which no decoder is found, and Init refuses it.
AVCodecID CodecId(AudioCodecKind kind) {
    switch (kind) {
    case AudioCodecKind::WmaV1: return AV_CODEC_ID_WMAV1;
    case AudioCodecKind::WmaV2: return AV_CODEC_ID_WMAV2;
    case AudioCodecKind::Cook: return AV_CODEC_ID_COOK;
    case AudioCodecKind::Atrac3: return AV_CODEC_ID_ATRAC3;
    case AudioCodecKind::Sipr: return AV_CODEC_ID_SIPR;
    case AudioCodecKind::Ra288: return AV_CODEC_ID_RA_288;
    }
    return AV_CODEC_ID_NONE;
}

// Full scale is 1.0: 0.5 gives 16384 and -1.0 gives -32768, while 1.0 would give 32768 and is
// clamped to 32767 instead of wrapping to a negative value.
int16_t FloatToS16(float v) {
    const long s = std::lrintf(v * 32768.0f);
    return static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
}

// Input blocks become packets, Receive collects the decoded frames, Append converts them into
// pcm_, and ProcessOutput copies from there. The bytes of pcm_ from read_ on are the waiting
// output.
class LavAudioCodec final : public AudioCodec {
public:
    ~LavAudioCodec() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&ctx_);
    }

    // The stream parameters are set before avcodec_open2 because the decoders read them while
    // opening. After a false return the object is only fit to be destroyed, which frees what was
    // allocated.
    bool Init(AudioCodecKind kind, const AudioCodecFormat& format) {
        if (format.channels < 1 || format.channels > 8 || format.sample_rate <= 0 || format.block_align <= 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(CodecId(kind));
        if (!codec) return false;
        ctx_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!ctx_ || !packet_ || !frame_) return false;
        ctx_->sample_rate = format.sample_rate;
        av_channel_layout_default(&ctx_->ch_layout, format.channels);
        ctx_->bit_rate = format.bit_rate;
        ctx_->block_align = format.block_align;
        ctx_->bits_per_coded_sample = format.bits_per_sample;
        if (!format.extra.empty()) {
            // libavcodec may read a little past the end of the setup bytes, so zeroed padding
            // follows them. The buffer comes from av_mallocz because avcodec_free_context releases
            // it.
            ctx_->extradata = static_cast<uint8_t*>(av_mallocz(format.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx_->extradata) return false;
            std::memcpy(ctx_->extradata, format.extra.data(), format.extra.size());
            ctx_->extradata_size = static_cast<int>(format.extra.size());
        }
        if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
        block_align_ = format.block_align;
        // What the opened decoder reports goes before the container's figures, which serve only
        // when it reports none.
        channels_ = ctx_->ch_layout.nb_channels > 0 ? ctx_->ch_layout.nb_channels : format.channels;
        sample_rate_ = ctx_->sample_rate > 0 ? ctx_->sample_rate : format.sample_rate;
        return true;
    }

    long ProcessInput(const uint8_t* data, size_t length, size_t* consumed) override {
        *consumed = 0;
        // Output must be taken completely before more input goes in, so pcm_ never holds more than
        // one call's blocks or one drain.
        if (Pending() > 0) return DMO_E_NOTACCEPTING;
        // A drained decoder takes no more packets until it starts over.
        if (drained_) Flush();
        const size_t block = static_cast<size_t>(block_align_);
        // With a block of 2000 bytes and 5000 given, two blocks are taken, *consumed ends at 4000
        // and the caller keeps the other 1000 for next time.
        while (length - *consumed >= block) {
            if (av_new_packet(packet_, block_align_) < 0) return E_FAIL;
            // The block is copied into a packet of its own, which has the padding libavcodec
            // requires; the caller's buffer need not have it. It counts as consumed before it is
            // sent, so a rejected block is not offered again.
            std::memcpy(packet_->data, data + *consumed, block);
            *consumed += block;
            const int sent = avcodec_send_packet(ctx_, packet_);
            av_packet_unref(packet_);
            // A block the decoder cannot make sense of is skipped, not fatal.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) return E_FAIL;
            // Emptying the decoder after each packet makes room for the next one.
            if (!Receive()) return E_FAIL;
        }
        return S_OK;
    }

    size_t ProcessOutput(uint8_t* out, size_t max) override {
        const size_t frame_bytes = static_cast<size_t>(channels_) * 2;
        size_t n = std::min(max, Pending());
        // Only whole sample frames go out: in stereo a frame is 4 bytes, so a max of 1023 copies
        // 1020. A max smaller than one frame copies nothing, and the output stays waiting.
        n -= n % frame_bytes;
        if (n == 0) return 0;
        std::memcpy(out, pcm_.data() + read_, n);
        read_ += n;
        // Starts over at the front once all is read; clear keeps the memory for the next blocks.
        if (read_ == pcm_.size()) {
            pcm_.clear();
            read_ = 0;
        }
        return n;
    }

    size_t Pending() const override { return pcm_.size() - read_; }

    void Discontinuity() override {
        // A second call in a row does nothing, since the decoder is already drained.
        if (drained_) return;
        drained_ = true;
        // An empty packet asks the decoder for the frames it holds back.
        if (avcodec_send_packet(ctx_, nullptr) == 0) Receive();
    }

    void Flush() override {
        // Also ends the drained state inside libavcodec, which is why ProcessInput can resume
        // after it.
        avcodec_flush_buffers(ctx_);
        pcm_.clear();
        read_ = 0;
        drained_ = false;
    }

    int channels() const override { return channels_; }
    int sample_rate() const override { return sample_rate_; }
    int block_align() const override { return block_align_; }

private:
    // Takes every frame the decoder has ready; false on a decoder failure.
    bool Receive() {
        for (;;) {
            const int got = avcodec_receive_frame(ctx_, frame_);
            // Both are normal ends: the decoder wants another packet, or it has been drained.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            // The error concerns one frame only, so the loop asks again.
            if (got == AVERROR_INVALIDDATA) continue;
            if (got < 0) return false;
            Append(frame_);
            av_frame_unref(frame_);
        }
    }

    // Adds a frame to pcm_ as interleaved 16-bit samples. A frame with another channel count than
    // channels_ is dropped, because ProcessOutput and the caller measure sample frames by
    // channels_.
    void Append(const AVFrame* f) {
        const int ch = f->ch_layout.nb_channels;
        if (ch != channels_ || f->nb_samples <= 0) return;
        const size_t at = pcm_.size();
        // Two bytes per sample: 2048 samples in each of 2 channels add 8192 bytes.
        pcm_.resize(at + static_cast<size_t>(f->nb_samples) * static_cast<size_t>(ch) * 2);
        auto* out = reinterpret_cast<int16_t*>(pcm_.data() + at);
        const auto fmt = static_cast<AVSampleFormat>(f->format);
        for (int i = 0; i < f->nb_samples; ++i) {
            for (int c = 0; c < ch; ++c) {
                int16_t s = 0;
                switch (fmt) {
                case AV_SAMPLE_FMT_FLTP: s = FloatToS16(reinterpret_cast<const float*>(f->extended_data[c])[i]); break;
                case AV_SAMPLE_FMT_FLT: s = FloatToS16(reinterpret_cast<const float*>(f->extended_data[0])[i * ch + c]); break;
                case AV_SAMPLE_FMT_S16P: s = reinterpret_cast<const int16_t*>(f->extended_data[c])[i]; break;
                case AV_SAMPLE_FMT_S16: s = reinterpret_cast<const int16_t*>(f->extended_data[0])[i * ch + c]; break;
                // A sample format not listed gives silence of the right length, which keeps the
                // timing.
                default: break;
                }
                *out++ = s;
            }
        }
    }

    AVCodecContext* ctx_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int block_align_ = 0;
    int channels_ = 0;
    int sample_rate_ = 0;
    std::vector<uint8_t> pcm_;  // decoded, interleaved s16
    size_t read_ = 0;
    // Set by Discontinuity and cleared by Flush; while it is set, the next ProcessInput flushes
    // first.
    bool drained_ = false;
};

}  // namespace

}  // namespace platform::codec

extern "C" platform::codec::AudioCodec* orvo_av_open_audio_codec(int kind,
                                                                 const platform::codec::AudioCodecFormat* format) {
    using namespace platform::codec;
    // Damaged blocks are skipped quietly; the decoder's own chatter is noise here.
    av_log_set_level(AV_LOG_FATAL);
    // If Init refuses the format, the unique_ptr destroys the half-built decoder; otherwise
    // release hands it to the caller, who owns it.
    auto codec = std::make_unique<LavAudioCodec>();
    if (!codec->Init(static_cast<AudioCodecKind>(kind), *format)) return nullptr;
    return codec.release();
}
