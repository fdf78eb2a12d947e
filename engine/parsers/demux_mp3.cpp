#include "engine/parsers/demux_mp3.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/parsers/id3v1.h"
#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

namespace {

struct mp3_private : demux_private {
    int format = 1;           // 1: MPEG audio
    float last_time = -1.0f;  // time of the last frame read, -1 before the first
    double length = 0;        // measured length of a variable-rate stream
    mpeg_header first;        // layer, rate and channels every frame must share
};

mp3_private* priv_of(demux_context* ctx) { return ctx ? static_cast<mp3_private*>(ctx->priv.get()) : nullptr; }

// A chain of frames found while probing.
struct candidate {
    int64_t pos = 0;   // its first frame
    int64_t next = 0;  // where its next frame must start
    mpeg_header header;
    int count = 0;
    bool bitrate_changed = false;
};

bool same_stream(const mpeg_header& a, const mpeg_header& b) {
    return a.layer == b.layer && a.sample_rate == b.sample_rate && a.channels == b.channels;
}

double frame_seconds(const mpeg_header& h) { return static_cast<double>(h.samples) / h.sample_rate; }

// Size of an ID3v2 tag starting with these 10 bytes, 0 when they start none.
int64_t id3v2_size(const uint8_t* b) {
    if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
    const int64_t size = (int64_t{b[6]} << 21) | (b[7] << 14) | (b[8] << 7) | b[9];
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

// Moves the stream forward by n bytes, by seeking or, where the stream cannot
// seek, by reading.
bool skip_bytes(stream* s, int64_t n) {
    if (n <= 0) return true;
    const int64_t target = s->tell() + n;
    if (s->seek(target) == 1 && s->tell() == target) return true;
    uint8_t scratch[4096];
    while (s->tell() < target) {
        const int want = static_cast<int>(std::min<int64_t>(sizeof(scratch), target - s->tell()));
        if (s->read(scratch, want) != want) return false;
    }
    return true;
}

// Finds the next frame of the stream from the current position, sliding one
// byte at a time over anything else; leaves the stream after its 4 header
// bytes. False at the end of the stream or of the content.
bool next_frame(demux_context* ctx, const mpeg_header& like, uint8_t w[4], mpeg_header* h, int64_t* pos) {
    stream* s = ctx->st;
    *pos = s->tell();
    if (s->read(w, 4) != 4) return false;
    for (;;) {
        if (ctx->movi_end > 0 && *pos >= ctx->movi_end) return false;
        if (parse_mpeg_header(w, h) && same_stream(*h, like)) return true;
        const int c = s->read_char();
        if (c == stream::end_char) return false;
        std::memmove(w, w + 1, 3);
        w[3] = static_cast<uint8_t>(c);
        ++*pos;
    }
}

// Length of the frame at the stream's position when it is a LAME/Xing "Info"
// or "Xing" frame, or a "VBRI" frame: a frame of silence that only describes
// the file. 0 for a frame that carries audio. The stream is left anywhere.
int info_frame_bytes(stream* s) {
    uint8_t b[64] = {};
    if (s->read(b, 4) != 4) return 0;
    mpeg_header h;
    if (!parse_mpeg_header(b, &h) || h.layer != 3) return 0;
    const int at = 4 + (h.crc ? 2 : 0) + h.side_info_bytes();
    const int want = std::min<int>(static_cast<int>(sizeof b), h.frame_bytes) - 4;
    if (want <= 0 || s->read(b + 4, want) != want) return 0;
    auto tag_at = [&](int offset, const char* tag) {
        return offset + 4 <= want + 4 && std::memcmp(b + offset, tag, 4) == 0;
    };
    if (tag_at(at, "Xing") || tag_at(at, "Info") || tag_at(4 + 32, "VBRI")) return h.frame_bytes;
    return 0;
}

}  // namespace

int demux_mp3::probe(demux_context* ctx, const cancel_token& token) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s) return 0;
    const int64_t start = s->start_position();
    if (s->tell() != start && s->seek(start) != 1) return 0;

    // A leading ID3v2 tag, cover art and all, is stepped over by its declared
    // size. Bytes read to look for it are scanned from memory, so that a
    // stream which cannot seek back loses nothing.
    uint8_t head[10];
    int pending = s->read(head, 10);
    int pending_at = 0;
    int64_t scan_from = start;
    if (pending == 10) {
        const int64_t tag = id3v2_size(head);
        if (tag > 0) {
            scan_from = start + tag;
            pending = 0;
            if (!skip_bytes(s, tag - 10)) return 0;
        }
    }
    auto next_byte = [&]() -> int {
        if (pending_at < pending) return head[pending_at++];
        return s->read_char();
    };

    uint8_t w[4];
    for (auto& b : w) {
        const int c = next_byte();
        if (c == stream::end_char) return 0;
        b = static_cast<uint8_t>(c);
    }
    int64_t p = scan_from;
    std::vector<candidate> list;
    const candidate* winner = nullptr;
    for (int i = 0; i < probe_positions; ++i) {
        if ((i & 4095) == 0 && token.pending()) return 0;
        mpeg_header h;
        if (parse_mpeg_header(w, &h)) {
            // Offer the header to the chains found so far, oldest first.
            bool continued = false;
            for (size_t k = 0; k < list.size();) {
                candidate& c = list[k];
                if (c.next > p) break;
                if (c.next < p) {
                    list.erase(list.begin() + static_cast<long>(k));
                    continue;
                }
                if (same_stream(c.header, h)) {
                    ++c.count;
                    c.next = p + h.frame_bytes;
                    if (h.bitrate != c.header.bitrate) c.bitrate_changed = true;
                    c.header.bitrate = h.bitrate;
                    continued = true;
                    if (c.count > 4) {
                        winner = &c;
                        break;
                    }
                }
                ++k;
            }
            if (winner) break;
            if (!continued) {
                candidate c;
                c.pos = p;
                c.next = p + h.frame_bytes;
                c.header = h;
                c.count = 1;
                list.push_back(c);
            }
        }
        const int ch = next_byte();
        if (ch == stream::end_char) break;
        std::memmove(w, w + 1, 3);
        w[3] = static_cast<uint8_t>(ch);
        ++p;
    }
    // A stream shorter than five frames still counts when three of them chain.
    if (!winner) {
        for (const candidate& c : list)
            if (c.count >= 3 && (!winner || c.count > winner->count)) winner = &c;
    }
    if (!winner) return 0;

    const mpeg_header& h = winner->header;
    audio_header* sh = ctx->new_header(0);
    if (!sh) return 0;
    const bool layer3 = h.layer == 3;
    sh->format = layer3 ? 0x55 : 0x50;
    sh->codec_id = layer3 ? codec_layer3 : codec_layer12;
    sh->sample_rate = h.sample_rate;
    sh->channels = h.channels;
    sh->wf.format_tag = static_cast<uint16_t>(sh->format);
    sh->wf.channels = static_cast<uint16_t>(h.channels);
    sh->wf.samples_per_sec = static_cast<uint32_t>(h.sample_rate);
    sh->wf.avg_bytes_per_sec = static_cast<uint32_t>(h.bitrate * 125);
    sh->wf.block_align = static_cast<uint16_t>(h.samples);
    sh->wf.bits_per_sample = 16;
    sh->in_bytes_per_sec = h.bitrate * 125;
    sh->out_bytes_per_sec = 2 * h.channels * h.sample_rate;
    sh->vbr = winner->bitrate_changed;
    sh->ds = ctx->audio.get();
    ctx->audio->sh = sh;
    ctx->audio->id = 0;
    ctx->movi_start = winner->pos;
    // The encoder's description frame is no sound: playing starts after it,
    // and neither the length nor the time counts it.
    if (s->seek(ctx->movi_start) == 1 && s->tell() == ctx->movi_start) {
        if (const int skip = info_frame_bytes(s)) ctx->movi_start += skip;
    }

    const int64_t end = s->end_position();
    if (end > 128 && s->seek(end - 128) == 1) {
        uint8_t record[128];
        if (s->read(record, 128) == 128 && std::memcmp(record, "TAG", 3) == 0) {
            ctx->movi_end = end - 128;
            id3v1_read(record, ctx);
        }
    }

    auto priv = std::make_unique<mp3_private>();
    priv->first = h;
    ctx->priv = std::move(priv);
    ctx_ = ctx;

    // Measure a variable-rate file now, on this thread, rather than later
    // from another thread while this one reads the same stream.
    if (sh->vbr && s->type() != stream::type_live) {
        if (s->seek(ctx->movi_start) == 1) {
            double total = 0;
            uint8_t hw[4];
            mpeg_header fh;
            int64_t pos = 0;
            for (int i = 0; next_frame(ctx, h, hw, &fh, &pos); ++i) {
                if ((i & 1023) == 0 && token.pending()) break;
                total += frame_seconds(fh);
                if (!skip_bytes(s, fh.frame_bytes - 4)) break;
            }
            priv_of(ctx)->length = total;
        }
    }
    // Playing starts at the first frame, not at whatever came before it. A
    // live stream that cannot go back plays on from where the probe stopped.
    s->set_eof(false);
    s->seek(ctx->movi_start);
    return type();
}

demux_context* demux_mp3::open(const cancel_token& token) {
    (void)token;
    tags_changed_ = false;
    return ctx_;
}

void demux_mp3::close() {
    if (ctx_ && tags_changed_) write_tags();
    tags_changed_ = false;
    ctx_ = nullptr;
}

int demux_mp3::fill_buffer(demux_stream* ds) {
    mp3_private* priv = priv_of(ctx_);
    if (!priv || priv->format != 1 || !ds) return 0;
    stream* s = ctx_->st;
    // The stream's end flag tells that its source is used up, not that its
    // buffer is: the last frames may still be waiting there.
    uint8_t w[4];
    mpeg_header h;
    int64_t pos = 0;
    if (!next_frame(ctx_, priv->first, w, &h, &pos)) return 0;
    auto packet = std::make_unique<demux_packet>(h.frame_bytes);
    std::memcpy(packet->data.data(), w, 4);
    if (s->read(packet->data.data() + 4, h.frame_bytes - 4) != h.frame_bytes - 4) return 0;
    packet->pos = pos;
    priv->last_time = priv->last_time < 0 ? 0.0f : priv->last_time + static_cast<float>(frame_seconds(h));
    if (audio_header* sh = ds->sh; sh && sh->in_bytes_per_sec > 0)
        ds->pts = priv->last_time - static_cast<double>(ds->tell_pts() - sh->in_len) / sh->in_bytes_per_sec;
    ds->add(std::move(packet));
    return 1;
}

int demux_mp3::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    mp3_private* priv = priv_of(ctx_);
    audio_header* sh = ctx_->audio->sh;
    if (!priv || !sh) return 0;
    stream* s = ctx_->st;
    double target = seconds;
    if (flags & seek_fraction) target = seconds * get_length();
    // The stream stands at the start of the frame after the last one read.
    const double dur = frame_seconds(priv->first);
    const double now = priv->last_time < 0 ? 0.0 : priv->last_time + dur;
    double move = (flags & seek_absolute) ? target - now : target;
    if (move < 0) {
        s->set_eof(false);
        if (s->seek(ctx_->movi_start) != 1) return 0;
        move += now;
        priv->last_time = -1.0f;
    }
    int n = static_cast<int>(priv->first.sample_rate * move / priv->first.samples);
    uint8_t w[4];
    mpeg_header h;
    int64_t pos = 0;
    while (n > 0 && next_frame(ctx_, priv->first, w, &h, &pos)) {
        if (!skip_bytes(s, h.frame_bytes - 4)) break;
        priv->last_time = priv->last_time < 0 ? 0.0f : priv->last_time + static_cast<float>(dur);
        --n;
    }
    demux_stream* ds = ctx_->audio.get();
    if (sh->in_bytes_per_sec > 0)
        ds->pts = priv->last_time - static_cast<double>(ds->tell_pts() - sh->in_len) / sh->in_bytes_per_sec;
    sh->pts = priv->last_time < 0 ? 0.0 : priv->last_time + dur;
    return 1;
}

int demux_mp3::control(int cmd, void* result) {
    mp3_private* priv = priv_of(ctx_);
    if (!priv || !ctx_->audio->sh) return -1;
    audio_header* sh = ctx_->audio->sh;
    if (cmd == demux_ctrl_get_length) {
        if (ctx_->st->type() == stream::type_live) return 0;
        if (sh->vbr) {
            *static_cast<double*>(result) = priv->length;
            return 1;
        }
        if (sh->in_bytes_per_sec <= 0) return 0;
        // Only the bytes between the first frame and the end are sound: a
        // leading ID3v2 tag with its cover art would count as minutes.
        const int64_t secs = (ctx_->movi_end - ctx_->movi_start) / sh->in_bytes_per_sec;
        if (secs <= 0) return 0;
        *static_cast<double*>(result) = static_cast<double>(secs);
        return 2;
    }
    if (cmd == demux_ctrl_get_percent) {
        double length = 0;
        int percent = 0;
        if (control(demux_ctrl_get_length, &length) > 0 && length > 0)
            percent = static_cast<int>(std::max(0.0f, priv->last_time) * 100 / length);
        *static_cast<int*>(result) = percent;
        return 1;
    }
    return -1;
}

int demux_mp3::write_tags() {
    if (!ctx_ || !ctx_->st) return 0;
    stream* s = ctx_->st;
    const int64_t size = s->end_position();
    if (size <= 0) return 0;
    // Over the old tag when there is one; a file without one gets it appended,
    // never written over its last frames.
    const bool had_tag = ctx_->movi_end == size - 128;
    uint8_t previous[128];
    const bool read_back = had_tag && s->seek(size - 128) == 1 && s->read(previous, 128) == 128;
    const std::string record = id3v1_make(ctx_, read_back ? previous : nullptr);
    if (s->seek(had_tag ? size - 128 : size) != 1 && s->tell() != (had_tag ? size - 128 : size)) return 0;
    return s->write(record.data(), static_cast<int>(record.size())) == 1 ? 1 : 0;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_mp3);

}  // namespace engine
