#include "engine/decoders/codec_cook.h"

#include <memory>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/registry.h"
#include "platform/codec/audio_codec.h"

namespace engine {

namespace {

struct cook_state {
    std::unique_ptr<platform::codec::AudioCodec> codec;
};

uint32_t be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// The Cook setup bytes: version, samples per frame, sub-bands, and (in the
// longer form) delay, joint-stereo start and joint-stereo bits.
bool valid_cook_setup(const codec_context& ctx) {
    const auto& e = ctx.extra;
    if (e.size() < 8 || ctx.channels < 1) return false;
    const uint32_t samples = be(e, 4, 2) / static_cast<uint32_t>(ctx.channels);
    const uint32_t subbands = be(e, 6, 2);
    if (subbands > 53) return false;
    if (samples != 256 && samples != 512 && samples != 1024) return false;
    if (e.size() >= 16 && (be(e, 12, 2) > 50 || be(e, 14, 2) > 6)) return false;
    return true;
}

}  // namespace

int cook::init(codec_context* ctx) {
    platform::codec::AudioCodecKind kind;
    if (ctx->format == fourcc("atrc")) {
        kind = platform::codec::AudioCodecKind::Atrac3;
    } else if (ctx->format == fourcc("cook")) {
        if (!valid_cook_setup(*ctx)) return -1;
        kind = platform::codec::AudioCodecKind::Cook;
    } else {
        // "sipr" speech would only come out as noise through Cook.
        return -1;
    }
    platform::codec::AudioCodecFormat format;
    format.channels = ctx->channels;
    format.sample_rate = ctx->sample_rate;
    format.bit_rate = ctx->bit_rate;
    format.block_align = ctx->block_align;
    format.bits_per_sample = ctx->bits_per_sample;
    format.extra = ctx->extra;
    auto state = std::make_shared<cook_state>();
    state->codec = platform::codec::AudioCodec::Open(kind, format);
    if (!state->codec) return -1;
    ctx->channels = state->codec->channels();
    ctx->sample_rate = state->codec->sample_rate();
    ctx->priv = state;
    return 1;
}

void cook::close(codec_context* ctx) { ctx->priv.reset(); }

int cook::decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) {
    auto* state = static_cast<cook_state*>(ctx->priv.get());
    const int room = *out_bytes;
    *out_bytes = 0;
    if (!state || room <= 0) return -1;
    auto& codec = *state->codec;
    if (codec.Pending() > 0) {
        *out_bytes = static_cast<int>(codec.ProcessOutput(out, static_cast<size_t>(room)));
        return 0;
    }
    const int block = codec.block_align();
    if (length < block) return 0;  // a short input waits for more
    size_t used = 0;
    if (codec.ProcessInput(data, static_cast<size_t>(block), &used) != platform::codec::S_OK) return -1;
    // The first two frames after the codec opens give no samples; the
    // platform decoder holds them back itself.
    *out_bytes = static_cast<int>(codec.ProcessOutput(out, static_cast<size_t>(room)));
    return static_cast<int>(used);
}

ORVO_REGISTER_COMPONENT(acodec, cook);

}  // namespace engine
