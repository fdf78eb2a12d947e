#include "engine/parsers/demux_ape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/ape_private.h"
#include "engine/codec_ids.h"
#include "engine/parsers/id3v1.h"
#include "engine/registry.h"
#include "engine/stream.h"
#include "platform/codec/ape_decompress.h"

namespace engine {

namespace {

ape_private* priv_of(demux_context* ctx) { return ctx ? dynamic_cast<ape_private*>(ctx->priv.get()) : nullptr; }

// Rates past any recording format's: a header that names one is damaged.
constexpr int64_t max_sample_rate = 384000;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Whether the sizes a Monkey's Audio header states fit in the `available`
// bytes from its "MAC " on: the decoding library sizes its tables by them
// before it reads a byte of audio, so a damaged header would have it ask for
// gigabytes. Every frame takes at least one byte of the file.
bool header_fits(stream* s, int64_t at, int64_t available) {
    uint8_t head[32];
    if (available < static_cast<int64_t>(sizeof(head)) || s->seek(at) != 1 || s->read(head, sizeof(head)) != 32)
        return false;
    const uint32_t version = le16(head + 4);
    if (version < 3980) {
        // The old layout: one header, the stored WAV header and tail, frames.
        const int64_t header = 32 + int64_t{le32(head + 16)} + le32(head + 20);
        const int64_t frames = le32(head + 24);
        return header <= available && frames <= available - header;
    }
    // A descriptor naming the header, seek table, WAV header, audio data and
    // WAV tail lengths; the header after it holds the frame count.
    const int64_t descriptor = le32(head + 8);
    const int64_t audio = int64_t{le32(head + 28)} << 32 | le32(head + 24);
    uint8_t tail[4];
    if (s->read(tail, 4) != 4) return false;
    const int64_t total = descriptor + le32(head + 12) + le32(head + 16) + le32(head + 20) + audio + le32(tail);
    uint8_t header[24];
    if (descriptor < 52 || total > available || s->seek(at + descriptor) != 1 || s->read(header, 24) != 24) return false;
    const int64_t frames = le32(header + 12);
    return frames <= audio;
}

int64_t file_size(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace

int demux_ape::probe(demux_context* ctx, const cancel_token&) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s || ctx->url.empty()) return 0;
    // The decompressor reads the file by name: only plain local files, and
    // only those that begin like Monkey's Audio (an ID3v2 tag may come first).
    if (ctx->url.find("://") != std::string::npos) return 0;
    const int64_t start = s->start_position();
    if (s->seek(start) != 1) return 0;
    uint8_t head[10];
    if (s->read(head, 10) != 10) return 0;
    int64_t at = start;  // where "MAC " is
    if (std::memcmp(head, "ID3", 3) == 0) {
        // Look past the tag: most MPEG files begin with one too, and they
        // should not cost the loading of the Monkey's Audio decoder.
        const int64_t size = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 |
                                   (head[9] & 0x7F)) + ((head[5] & 0x10) ? 10 : 0);
        if (s->seek(start + size) != 1 || s->read(head, 4) != 4) {
            s->seek(start);
            return 0;
        }
        at = start + size;
    }
    if (std::memcmp(head, "MAC ", 4) != 0) {
        s->seek(start);
        return 0;
    }
    const bool fits = header_fits(s, at, file_size(ctx->url) - at);
    s->seek(start);
    if (!fits) return 0;
    int error = 0;
    auto decompress = platform::codec::ApeDecompress::Create(ctx->url, &error);
    if (!decompress) return 0;

    using D = platform::codec::ApeDecompress;
    const int64_t rate64 = decompress->GetInfo(D::info_sample_rate);
    const int64_t channels64 = decompress->GetInfo(D::info_channels);
    // The header's numbers are taken as written by the decoder: a rate or a
    // channel count whose byte rate no int holds names no playable stream.
    if (rate64 <= 0 || rate64 > max_sample_rate || channels64 <= 0 || channels64 > 0xFFFF ||
        2 * channels64 * rate64 > INT32_MAX)
        return 0;
    audio_header* sh = ctx->new_header(0);
    if (!sh) return 0;
    const int rate = static_cast<int>(rate64);
    const int channels = static_cast<int>(channels64);
    sh->sample_rate = rate;
    sh->channels = channels;
    sh->codec_id = codec_ape;
    sh->format = static_cast<uint32_t>(decompress->GetInfo(D::info_format_tag));
    sh->wf.format_tag = static_cast<uint16_t>(sh->format);
    sh->wf.channels = static_cast<uint16_t>(channels);
    sh->wf.samples_per_sec = static_cast<uint32_t>(rate);
    sh->wf.block_align = static_cast<uint16_t>(decompress->GetInfo(D::info_block_align));
    sh->wf.bits_per_sample = 16;
    sh->wf.avg_bytes_per_sec = static_cast<uint32_t>(2 * channels * rate);  // 16-bit samples
    sh->in_bytes_per_sec = static_cast<int>(decompress->GetInfo(D::info_input_byte_rate));
    sh->out_bytes_per_sec = 2 * channels * rate;
    sh->ds = ctx->audio.get();
    ctx->audio->sh = sh;
    ctx->audio->id = 0;

    auto priv = std::make_unique<ape_private>();
    priv->length = static_cast<int>(decompress->GetInfo(D::info_length_ms) / 1000);
    priv->total_blocks = decompress->GetInfo(D::info_total_blocks);
    priv->sample_rate = rate;
    priv->decompress = std::move(decompress);
    ctx->priv = std::move(priv);

    uint8_t record[128];
    if (platform::codec::GetID3Tag(ctx->url, record) == 0) id3v1_read(record, ctx);
    ctx_ = ctx;
    return type();
}

// The engine's stream stays open: the player closes it, once.
demux_context* demux_ape::open(const cancel_token&) { return ctx_; }

void demux_ape::close() {
    if (ape_private* priv = priv_of(ctx_)) priv->decompress.reset();
    ctx_ = nullptr;
}

int demux_ape::seek(float seconds, float delay, int flags) {
    ape_private* priv = priv_of(ctx_);
    if (!priv || !priv->decompress) return 0;
    double target = seconds;
    if (flags & seek_fraction) target = seconds * priv->length;
    // By the sample rate: the whole-second length is 0 for short files.
    const int64_t last = std::max<int64_t>(priv->total_blocks - 1, 0);
    const int64_t block = std::clamp<int64_t>(static_cast<int64_t>(target * priv->sample_rate), 0, last);
    if (priv->decompress->Seek(block) != 0) return 0;
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    ctx_->audio->sh->pts = static_cast<double>(block) / priv->sample_rate;
    return 1;
}

int demux_ape::control(int cmd, void* result) {
    ape_private* priv = priv_of(ctx_);
    if (!priv) return -1;
    if (cmd == demux_ctrl_get_length) {
        *static_cast<double*>(result) = priv->length;
        return 1;
    }
    return -1;
}

double demux_ape::get_length() {
    ape_private* priv = priv_of(ctx_);
    return priv ? priv->length : 0;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_ape);

}  // namespace engine
