#include "engine/parsers/demux_aac.h"

#include <algorithm>
#include <memory>

#include "engine/codec_ids.h"
#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

namespace {

constexpr int adts_rates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

struct aac_private : demux_private {
    uint8_t header[8] = {};
    float last_time = 0;  // running time at the end of the last frame queued
    int64_t bytes = 0;
    int frames = 0;
    int sample_rate = 0;
};

aac_private* priv_of(demux_context* ctx) { return ctx ? static_cast<aac_private*>(ctx->priv.get()) : nullptr; }

// How far a search for the next header goes before the stream counts as
// ended: a frame is at most 8 KB, so this is long past any damage worth
// playing through, and an endless run of zeros ends here.
constexpr int64_t max_resync_bytes = 4 << 20;
// How often a search asks the cancel token, in bytes.
constexpr int64_t token_interval = 4096;

// Reads up to the next ADTS header at or after the current position: the
// header in h, the stream just after its 7 bytes, its start in *pos. False at
// the end of the stream, once `limit` (when > 0) or max_resync_bytes past
// the start is reached, or when the token reports a pending command.
bool next_header(stream* s, int64_t limit, uint8_t b[7], adts_header* h, int64_t* pos,
                 const cancel_token& token = {}) {
    const int64_t start = s->tell();
    const int64_t stop = limit > 0 ? std::min(limit, start + max_resync_bytes) : start + max_resync_bytes;
    int64_t next_check = start + token_interval;
    for (;;) {
        int c = s->read_char();
        while (c != stream::end_char && c != 0xFF) {
            const int64_t at = s->tell();
            if (at >= stop) return false;
            if (at >= next_check) {
                if (token.pending()) return false;
                next_check = at + token_interval;
            }
            c = s->read_char();
        }
        if (c == stream::end_char) return false;
        *pos = s->tell() - 1;
        if (*pos >= stop) return false;
        b[0] = 0xFF;
        if (s->read(b + 1, 6) != 6) return false;
        if (parse_adts_header(b, h)) return true;
        // Not a header: look again from the byte after this 0xFF.
        if (s->seek(*pos + 1) != 1) return false;
    }
}

bool skip_to(stream* s, int64_t target) {
    if (s->seek(target) == 1 && s->tell() == target) return true;
    while (s->tell() < target)
        if (s->read_char() == stream::end_char) return false;
    return true;
}

}  // namespace

bool parse_adts_header(const uint8_t* b, adts_header* h) {
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return false;
    const int rate_index = (b[2] >> 2) & 0xF;
    if (rate_index > 11) return false;
    h->sample_rate = adts_rates[rate_index];
    h->channels = ((b[2] & 1) << 2) | (b[3] >> 6);
    h->frame_bytes = ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
    // The header is 7 bytes, 9 with its check word; a frame no longer than
    // that would never move the reader on.
    const int header_bytes = (b[1] & 1) ? 7 : 9;
    if (h->frame_bytes <= header_bytes) return false;
    h->blocks = (b[6] & 3) + 1;
    return true;
}

int demux_aac::probe(demux_context* ctx, const cancel_token& token) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s) return 0;
    const int64_t start = s->tell();
    const int64_t limit = start + probe_bytes;
    uint8_t b[7];
    adts_header first;
    int found = 0;
    int64_t first_pos = -1;
    while (found < probe_frames && !token.pending()) {
        adts_header h;
        int64_t pos = 0;
        if (!next_header(s, limit, b, &h, &pos, token)) break;
        if (found == 0) {
            first = h;
            first_pos = pos;
        }
        ++found;
        if (!skip_to(s, pos + h.frame_bytes)) break;
    }
    s->set_eof(false);
    s->seek(start);
    if (found < probe_frames) return 0;

    audio_header* sh = ctx->new_header(0);
    if (!sh) return 0;
    sh->format = fourcc("MP4A");
    sh->codec_id = codec_aac;
    sh->sample_rate = first.sample_rate;
    sh->channels = first.channels;
    sh->wf.channels = static_cast<uint16_t>(first.channels);
    sh->wf.samples_per_sec = static_cast<uint32_t>(first.sample_rate);
    sh->wf.bits_per_sample = 16;
    sh->ds = ctx->audio.get();
    ctx->audio->sh = sh;
    ctx->audio->id = 0;
    ctx->movi_start = first_pos;
    auto priv = std::make_unique<aac_private>();
    priv->sample_rate = first.sample_rate;
    ctx->priv = std::move(priv);
    ctx_ = ctx;
    return type();
}

demux_context* demux_aac::open(const cancel_token&) { return ctx_; }

void demux_aac::close() { ctx_ = nullptr; }

int demux_aac::fill_buffer(demux_stream* ds) {
    aac_private* priv = priv_of(ctx_);
    if (!priv || !ds) return 0;
    stream* s = ctx_->st;
    if (ctx_->movi_end > 0 && s->tell() >= ctx_->movi_end) return 0;
    uint8_t b[7];
    adts_header h;
    int64_t pos = 0;
    if (!next_header(s, ctx_->movi_end, b, &h, &pos)) return 0;
    auto packet = std::make_unique<demux_packet>(h.frame_bytes);
    std::copy(b, b + 7, packet->data.begin());
    if (s->read(packet->data.data() + 7, h.frame_bytes - 7) != h.frame_bytes - 7) return 0;
    std::copy(b, b + 7, priv->header);
    priv->last_time += static_cast<float>(h.blocks * 1024) / static_cast<float>(h.sample_rate);
    priv->bytes += h.frame_bytes;
    ++priv->frames;
    packet->pts = priv->last_time;
    packet->pos = pos;
    ds->add(std::move(packet));
    return 1;
}

int demux_aac::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    aac_private* priv = priv_of(ctx_);
    audio_header* sh = ctx_->audio->sh;
    if (!priv || !sh) return 0;
    stream* s = ctx_->st;
    double move = (flags & seek_absolute) ? seconds - priv->last_time : seconds;
    if (move < 0) {
        s->set_eof(false);
        if (s->seek(ctx_->movi_start) != 1) return 0;
        move += priv->last_time;
        priv->last_time = 0;
        priv->bytes = 0;
        priv->frames = 0;
    }
    int64_t blocks = static_cast<int64_t>(move * priv->sample_rate / 1024);
    uint8_t b[7];
    adts_header h;
    int64_t pos = 0;
    while (blocks > 0 && next_header(s, ctx_->movi_end, b, &h, &pos)) {
        if (!skip_to(s, pos + h.frame_bytes)) break;
        priv->last_time += static_cast<float>(h.blocks * 1024) / static_cast<float>(h.sample_rate);
        blocks -= h.blocks;
    }
    ctx_->audio->pts = priv->last_time;
    sh->pts = priv->last_time;
    return 1;
}

int demux_aac::control(int cmd, void* result) {
    (void)cmd;
    (void)result;
    return -1;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_aac);

}  // namespace engine
