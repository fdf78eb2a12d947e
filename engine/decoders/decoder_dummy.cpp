/*
 * Reads stored PCM from the stream and leaves 16-bit samples in the caller's buffer before
 * filtering. Samples that are already 16-bit are read straight into that buffer, while other
 * widths go through a scratch vector and a conversion. The width chosen in preinit decides the
 * path, so preinit has to come before init and decode.
 */
#include "engine/decoders/decoder_dummy.h"

#include <algorithm>

#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"

namespace engine {

void pcm_to_s16(const uint8_t* in, int bits, int samples, int16_t* out) {
    if (bits == 8) {
        // Moves the midpoint 128 to zero: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        for (int i = 0; i < samples; ++i) out[i] = static_cast<int16_t>((in[i] - 128) * 256);
        return;
    }
    for (int i = 0; i < samples; ++i, in += 3) {
        // The three bytes go into the top of the word so that the signed shift back by 8 extends
        // the sign.
        const uint32_t word = uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24;
        const int32_t v = static_cast<int32_t>(word) >> 8;
        // Needs a clamp at the top alone: 8388607 rounds up to 32768 and is cut to 32767, while
        // the lowest input, -8388608, gives exactly -32768.
        out[i] = static_cast<int16_t>(std::min((v + 128) >> 8, 32767));
    }
}

int decoder_dummy::preinit(audio_header* sh) {
    // A header that names a codec (Monkey's Audio reports its samples as
    // format tag 1) belongs to that codec's decoder, whose packets these are not.
    if (!sh || sh->wf.format_tag != 1 || sh->codec_id != 0) return 0;
    // A header with no sample width counts as 16-bit.
    const int bits = sh->wf.bits_per_sample ? sh->wf.bits_per_sample : 16;
    if (bits != 8 && bits != 16 && bits != 24) return 0;
    bits_ = bits;
    sh_ = sh;
    sh->in_size = buffer_size;
    sh->out_size = buffer_size;
    return 1;
}

int decoder_dummy::init(const cancel_token&) {
    if (!sh_ || !sh_->ds) return 0;
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    sh_->in_len = 0;
    if (sh_->channels <= 0) sh_->channels = sh_->wf.channels;
    if (sh_->sample_rate <= 0) sh_->sample_rate = static_cast<int>(sh_->wf.samples_per_sec);
    sh_->bytes_per_sample = 2;
    sh_->out_bytes_per_sec = pcm_bytes_per_second(16, sh_->channels, sh_->sample_rate);
    return 1;
}

void decoder_dummy::uninit() {
    stored_.clear();
    stored_.shrink_to_fit();
    if (!sh_) return;
    sh_->out_buffer.clear();
    sh_->out_len = 0;
    sh_ = nullptr;
}

int decoder_dummy::decode(uint8_t* buf, int min, int max) {
    (void)min;
    if (!sh_ || !sh_->ds || sh_->channels <= 0) return 0;
    // Whole sample frames only, so the filters never see half a sample.
    const int frames = max / (2 * sh_->channels);
    if (frames <= 0) return 0;
    int got = 0;
    if (bits_ == 16) {
        got = sh_->ds->read(buf, frames * 2 * sh_->channels);
    } else {
        const int stored_frame = bits_ / 8 * sh_->channels;
        stored_.resize(static_cast<size_t>(frames * stored_frame));
        int read = sh_->ds->read(stored_.data(), frames * stored_frame);
        // For 24-bit stereo a frame is 6 bytes, so a read of 100 keeps 96, which makes 32 samples
        // and 64 output bytes.
        read -= read % stored_frame;  // a cut-off frame at the very end
        const int samples = read / (bits_ / 8);
        pcm_to_s16(stored_.data(), bits_, samples, reinterpret_cast<int16_t*>(buf));
        got = 2 * samples;
    }
    if (got <= 0) return 0;
    audio_data data{buf, got, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    audio_data* out = sh_->chain ? sh_->chain->process(&data) : &data;
    return out ? out->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_dummy);

}  // namespace engine
