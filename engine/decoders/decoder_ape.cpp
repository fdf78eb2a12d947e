/*
 * Fills the caller's buffer with whole blocks from a decompressor that belongs to the demuxer's
 * private data, bypassing the packet queue. Init must find that object before decode can run, and
 * uninit forgets it without freeing it.
 */
#include "engine/decoders/decoder_ape.h"

#include "engine/ape_private.h"
#include "engine/codec_ids.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"
#include "platform/codec/ape_decompress.h"

namespace engine {

namespace {
constexpr int output_buffer_size = 192000;
}

int decoder_ape::preinit(audio_header* sh) {
    if (!sh || sh->codec_id != codec_ape) return 0;
    sh_ = sh;
    sh->in_size = 0;
    sh->out_size = output_buffer_size;
    return 1;
}

int decoder_ape::init(const cancel_token&) {
    if (!sh_ || !sh_->ds || !sh_->ds->ctx) return 0;
    auto* priv = dynamic_cast<ape_private*>(sh_->ds->ctx->priv.get());
    // A zero block size is refused because decode divides by it.
    if (!priv || !priv->decompress || sh_->wf.block_align == 0) {
        sh_ = nullptr;
        return 0;
    }
    decompress_ = priv->decompress.get();
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    sh_->bytes_per_sample = 2;
    return 1;
}

void decoder_ape::uninit() {
    decompress_ = nullptr;
    if (!sh_) return;
    sh_->out_buffer.clear();
    sh_->out_len = 0;
    sh_ = nullptr;
}

int decoder_ape::decode(uint8_t* buf, int min, int max) {
    (void)min;
    if (!sh_ || !decompress_) return 0;
    const int align = sh_->wf.block_align;
    int produced = 0;
    // Stops once no more than one block of room is left. With 4-byte blocks and max 4096, the
    // first pass asks for 1024; if 1000 come, the next asks for 24.
    while (max - produced > align) {
        int retrieved = 0;
        decompress_->GetData(buf + produced, (max - produced) / align, &retrieved);
        // Getting no blocks marks the end of the stream, but blocks from earlier passes are still
        // filtered and returned.
        if (retrieved <= 0) {
            sh_->ds->eof = true;
            break;
        }
        produced += align * retrieved;
    }
    if (produced <= 0) return 0;
    audio_data data{buf, produced, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    audio_data* out = sh_->chain ? sh_->chain->process(&data) : &data;
    return out ? out->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_ape);

}  // namespace engine
