#include "engine/decoders/decoder_dummy.h"

#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"

namespace engine {

int decoder_dummy::preinit(audio_header* sh) {
    if (!sh || sh->wf.format_tag != 1) return 0;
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
    sh_->out_bytes_per_sec = 2 * sh_->channels * sh_->sample_rate;
    return 1;
}

void decoder_dummy::uninit() {
    if (!sh_) return;
    sh_->out_buffer.clear();
    sh_->out_len = 0;
    sh_ = nullptr;
}

int decoder_dummy::decode(uint8_t* buf, int min, int max) {
    (void)min;
    // Whole sample frames only, so the filters never see half a sample.
    const int frame = 2 * (sh_ && sh_->channels > 0 ? sh_->channels : 1);
    max -= max % frame;
    if (!sh_ || !sh_->ds || max <= 0) return 0;
    const int got = sh_->ds->read(buf, max);
    if (got <= 0) return 0;
    audio_data data{buf, got, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    audio_data* out = sh_->chain ? sh_->chain->process(&data) : &data;
    return out ? out->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_dummy);

}  // namespace engine
