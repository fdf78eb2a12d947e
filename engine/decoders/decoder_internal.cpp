/*
 * Drives a codec, looked up by id, through its init, decode and close calls, with a context filled
 * from the stream header. Init ends by running decode once, so the codec, context and output
 * buffer must be ready by then. Decode moves packets from the queue into the codec until the
 * requested minimum is reached, then filters the whole result.
 */
#include "engine/decoders/decoder_internal.h"

#include <algorithm>

#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"

namespace engine {

namespace {
constexpr int output_buffer_size = 192000;
}

int decoder_internal::preinit(audio_header* sh) {
    // Accepts whatever codec the header names; init makes the real choice when it looks the id up.
    // The header must not be null.
    sh_ = sh;
    sh->in_size = 0;
    sh->out_size = output_buffer_size;
    return 1;
}

int decoder_internal::init(const cancel_token&) {
    if (!sh_) return 0;
    codec_ = find_codec(sh_->codec_id);
    if (!codec_) {
        sh_ = nullptr;
        return 0;
    }
    const wave_format& wf = sh_->wf;
    context_ = codec_context{};
    context_.channels = wf.channels;
    context_.sample_rate = static_cast<int>(wf.samples_per_sec);
    context_.bit_rate = static_cast<int>(wf.avg_bytes_per_sec * 8);
    context_.block_align = wf.block_align;
    context_.bits_per_sample = wf.bits_per_sample;
    context_.format = sh_->format;
    context_.codec_id = sh_->codec_id;
    // Setup bytes from the wave format win; the header's own copy serves when those are empty.
    context_.extra = !wf.extra.empty() ? wf.extra : sh_->codec_extra;
    if (codec_->init(&context_) != 1) {
        // A codec that failed to start is still closed, and clearing the pointer keeps uninit from
        // closing it again.
        codec_->close(&context_);
        codec_ = nullptr;
        sh_ = nullptr;
        return 0;
    }
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    sh_->in_len = 0;
    // Prime the decoder: what comes out is played first.
    const int primed = decode(sh_->out_buffer.data(), 1, sh_->out_size);
    sh_->out_len = std::max(primed, 0);
    // Nonzero wave format values take precedence; the codec's context fills the gaps.
    sh_->channels = wf.channels ? wf.channels : context_.channels;
    sh_->sample_rate = wf.samples_per_sec ? static_cast<int>(wf.samples_per_sec) : context_.sample_rate;
    sh_->in_bytes_per_sec = wf.avg_bytes_per_sec ? static_cast<int>(wf.avg_bytes_per_sec) : context_.bit_rate / 8;
    sh_->bytes_per_sample = 2;
    sh_->out_bytes_per_sec = pcm_bytes_per_second(16, sh_->channels, sh_->sample_rate);
    return 1;
}

void decoder_internal::uninit() {
    if (codec_) codec_->close(&context_);
    codec_ = nullptr;
    context_ = codec_context{};
    if (!sh_) return;
    sh_->out_buffer.clear();
    sh_->out_len = 0;
    sh_ = nullptr;
}

int decoder_internal::decode(uint8_t* buf, int min, int max) {
    if (!sh_ || !codec_) return 0;
    demux_stream* ds = sh_->ds;
    int produced = 0;
    const int frame = 2 * std::max(context_.channels, 1);
    while (produced < min && max - produced >= frame) {
        uint8_t* data = nullptr;
        double pts = no_pts;
        const int len = ds->get_packet_pts(&data, &pts);
        if (len < 0) break;
        if (pts != no_pts) {
            sh_->last_pts = pts;
            sh_->bytes_since_pts = 0;
        }
        // Carries the free room in and the number of bytes written out.
        int out_bytes = max - produced;
        const int used = codec_->decode(&context_, buf + produced, &out_bytes, data, len);
        // An error ends the loop, yet output from earlier packets is still returned.
        if (used < 0) break;
        produced += std::max(out_bytes, 0);
        if (used < len) {
            if (used == 0 && out_bytes <= 0) {
                // The codec can do nothing with this packet: drop it, or the
                // queue would never move on.
                continue;
            }
            // If the codec used 200 of 600 bytes, the read position moves back by 400.
            ds->buffer_pos -= len - used;  // the rest waits for the next call
        }
    }
    if (produced <= 0) return 0;
    sh_->bytes_since_pts += produced;
    audio_data out_data{buf, produced, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    audio_data* out = sh_->chain ? sh_->chain->process(&out_data) : &out_data;
    return out ? out->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_internal);

}  // namespace engine
