#include "engine/decoders/decoder_mpg.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/codec_ids.h"
#include "engine/decoders/mpeg_frame_decoder.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"

namespace engine {

void mpeg_float_to_s16(const float* in, int16_t* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Eight at a time: clamped, scaled and truncated as below; the values
    // already fit, so the saturating pack changes none of them.
    const __m128 hi = _mm_set1_ps(1.0f);
    const __m128 lo = _mm_set1_ps(-1.0f);
    const __m128 scale = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_mul_ps(_mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i), hi), lo), scale);
        const __m128 b = _mm_mul_ps(_mm_max_ps(_mm_min_ps(_mm_loadu_ps(in + i + 4), hi), lo), scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
    }
#endif
    for (; i < count; ++i) {
        float v = in[i];
        v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
        out[i] = static_cast<int16_t>(v * 32767.0f);  // the cast truncates toward zero
    }
}

decoder_mpg::decoder_mpg() : audio_decoder(decoder_id) {}
decoder_mpg::~decoder_mpg() = default;

int decoder_mpg::preinit(audio_header* sh) {
    if (!sh || (sh->codec_id != codec_layer12 && sh->codec_id != codec_layer3)) return 0;
    sh_ = sh;
    sh->in_size = 0;
    sh->out_size = out_buffer_bytes;
    return 1;
}

int decoder_mpg::init(const cancel_token& token) {
    (void)token;
    if (!sh_) return 0;
    frames_ = std::make_unique<mpeg_frame_decoder>();
    next_pos_ = -1;
    sh_->in_buffer.clear();
    sh_->in_len = 0;
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    return 1;
}

void decoder_mpg::uninit() {
    frames_.reset();
    if (!sh_) return;
    sh_->release_buffers();
    sh_ = nullptr;
}

int decoder_mpg::decode(uint8_t* buf, int min, int max) {
    (void)min;  // one frame per call, whatever was asked for
    if (!frames_ || !sh_ || !sh_->ds || max < frame_bytes_max) return 0;
    demux_stream* ds = sh_->ds;
    uint8_t* data = nullptr;
    double pts = no_pts;
    const int len = ds->get_packet_pts(&data, &pts);
    if (len <= 0 || !data) return 0;
    if (pts != no_pts) {
        sh_->last_pts = pts;
        sh_->bytes_since_pts = 0;
    }
    // A packet that does not follow the last one (a seek) starts afresh: the
    // bit reservoir and filter history belong to the old place.
    if (next_pos_ >= 0 && ds->pos != next_pos_) frames_->reset();
    next_pos_ = ds->pos + len;

    float samples[mpeg_frame_decoder::kMaxSamples];
    int count = 0;
    if (!frames_->decode(data, static_cast<size_t>(len), samples, mpeg_frame_decoder::kMaxSamples, &count) ||
        count <= 0)
        return 0;
    auto* out = reinterpret_cast<int16_t*>(buf);
    mpeg_float_to_s16(samples, out, count);
    sh_->bytes_since_pts += 2 * count;

    audio_data record{buf, 2 * count, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    audio_data* result = sh_->chain ? sh_->chain->process(&record) : &record;
    return result ? result->len : 0;
}

int decoder_mpg::control(int cmd, void* arg) {
    (void)cmd;
    (void)arg;
    return 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_mpg);

}  // namespace engine
