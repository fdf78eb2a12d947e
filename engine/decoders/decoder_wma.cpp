/*
 * Decodes WMA version 1 and 2 streams by passing whole blocks from the stream's queue to a
 * platform codec and handing out 16-bit samples. preinit accepts a stream and sets its buffer
 * sizes, init opens the codec and allocates those buffers, and decode then switches between taking
 * pending output and feeding input. They share sh_, which also marks an accepted stream: without
 * it init and decode return 0. Decoded samples pass through the stream's filter chain, if it has
 * one, before their length is returned.
 */
#include "engine/decoders/decoder_wma.h"

#include <algorithm>
#include <cstring>

#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"
#include "platform/codec/audio_codec.h"

namespace engine {

namespace {
constexpr uint16_t tag_wma1 = 0x160;
constexpr uint16_t tag_wma2 = 0x161;
constexpr int output_buffer_size = 0x10000;
}  // namespace

decoder_wma::decoder_wma() : audio_decoder(decoder_id) {}
decoder_wma::~decoder_wma() = default;

int decoder_wma::preinit(audio_header* sh) {
    const uint16_t tag = sh->wf.format_tag;
    if (tag != tag_wma1 && tag != tag_wma2) return 0;
    // Without a block size nothing could ever be fed to the decoder.
    if (sh->wf.block_align == 0) return 0;
    sh_ = sh;
    // decode tops its input up to four blocks, so the buffer has to hold that many.
    sh->in_size = sh->wf.block_align * 4;
    sh->out_size = output_buffer_size;
    return 1;
}

int decoder_wma::init(const cancel_token&) {
    if (!sh_) return 0;
    const wave_format& wf = sh_->wf;
    platform::codec::AudioCodecFormat format;
    format.channels = wf.channels;
    format.sample_rate = static_cast<int>(wf.samples_per_sec);
    // The header counts bytes and the codec wants bits: 16000 bytes per second become 128000.
    format.bit_rate = static_cast<int>(wf.avg_bytes_per_sec * 8);
    format.block_align = wf.block_align;
    format.bits_per_sample = wf.bits_per_sample;
    format.extra = wf.extra;
    codec_ = platform::codec::AudioCodec::Open(
        wf.format_tag == tag_wma1 ? platform::codec::AudioCodecKind::WmaV1 : platform::codec::AudioCodecKind::WmaV2,
        format);
    if (!codec_) {
        sh_ = nullptr;
        return 0;
    }
    sh_->in_buffer.assign(static_cast<size_t>(sh_->in_size), 0);
    sh_->in_len = 0;
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    // The decoder always hands out 16-bit samples.
    sh_->bytes_per_sample = 2;
    // Taken from the opened codec, not from the header: 2 channels at 44100 Hz give 176400.
    sh_->out_bytes_per_sec = 2 * codec_->channels() * codec_->sample_rate();
    flushed_for_resync_ = false;
    drained_ = false;
    return 1;
}

void decoder_wma::uninit() {
    codec_.reset();
    if (!sh_) return;
    sh_->release_buffers();
    sh_ = nullptr;
}

int decoder_wma::decode(uint8_t* buf, int min, int max) {
    if (!sh_ || !codec_) return 0;
    const int frame = 2 * codec_->channels();
    if (max < frame) return 0;
    if (sh_->resync && !flushed_for_resync_) {
        // Output decoded before the seek belongs to the old place.
        codec_->Flush();
        // resync stays set while calls yield nothing; this flag keeps those calls from flushing
        // again and losing fresh input.
        flushed_for_resync_ = true;
        drained_ = false;
    }
    int produced = 0;
    const int block = codec_->block_align();
    const int want_in = std::min(sh_->in_size, 4 * block);
    // A min of 0 still asks for some output, and the loop stops once not even one more frame fits.
    while (produced < std::max(min, 1) && produced + frame <= max) {
        if (codec_->Pending() > 0) {
            produced += static_cast<int>(codec_->ProcessOutput(buf + produced, static_cast<size_t>(max - produced)));
            continue;
        }
        if (sh_->in_len < want_in) {
            const int got = sh_->ds->read(sh_->in_buffer.data() + sh_->in_len, want_in - sh_->in_len);
            if (got > 0) sh_->in_len += got;
        }
        if (sh_->in_len < block) {
            if (!sh_->ds->eof || drained_) break;
            // The queue ended: a tail shorter than a block cannot be decoded,
            // but the codec still holds its last block, which it now gives out.
            sh_->in_len = 0;
            codec_->Discontinuity();
            drained_ = true;
            continue;
        }
        size_t consumed = 0;
        const long hr = codec_->ProcessInput(sh_->in_buffer.data(), static_cast<size_t>(sh_->in_len), &consumed);
        // The codec may take only part of the input; the rest moves to the front so that the next
        // read appends to it.
        if (consumed > 0) {
            std::memmove(sh_->in_buffer.data(), sh_->in_buffer.data() + consumed, static_cast<size_t>(sh_->in_len) - consumed);
            sh_->in_len -= static_cast<int>(consumed);
        }
        // A refusal for now is no failure: the loop goes round, so pending output can be taken
        // before the same input is offered again.
        if (hr != platform::codec::S_OK && hr != platform::codec::DMO_E_NOTACCEPTING) break;
    }
    if (sh_->resync) {
        if (produced == 0) return 0;
        sh_->resync = false;
        flushed_for_resync_ = false;
    }
    if (produced <= 0) return 0;
    audio_data data{buf, produced, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    // The chain may change the length or give back nothing, so its result counts, not produced.
    audio_data* out = sh_->chain ? sh_->chain->process(&data) : &data;
    return out ? out->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_wma);

}  // namespace engine
