/*
 * Splits an Ogg file into the packets of one audio stream and gives them times. The probe reads
 * the opening pages, names each logical stream by its first packet and settles on the first one it
 * recognises. Opening then indexes that stream's pages by granule position where the length is
 * known, rewinds, and for Vorbis pulls the three header packets through the ordinary packet path.
 * Filling and seeking share the same libogg sync and stream states, held in the context's private
 * data, so a jump in the file must reset both and set the byte counter to match.
 */
#include "engine/parsers/demux_ogg.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

namespace {

// Bytes asked of the stream at a time; a page may take several such reads to complete.
constexpr int block_size = 4096;
// A stream that shows no Ogg page within this much is not Ogg; without a
// bound a live stream of another format would never let the probe return.
constexpr int64_t max_bytes_before_page = 64 * 1024;

// Decides how a packet is timed: only vorbis can have its block sizes measured, the rest depend on
// the granule positions the file carries. A stream left as other gets no header slot and cannot
// become the audio stream.
enum class stream_kind { vorbis, speex, flac_native, flac_mapping, other_audio, other };

struct comment_row {
    const char* key;
    const char* tag;
};
// Title and date go by the names the list items copy ("Title", "Year").
constexpr comment_row comment_rows[] = {
    {"ENCODED_USING", "Software"}, {"ENCODER_URL", "Encoder URL"}, {"TITLE", "Title"},
    {"ARTIST", "Artist"},          {"COMMENT", "Comments"},        {"DATE", "Year"},
    {"GENRE", "Genre"},            {"ALBUM", "Album"},             {"TRACKNUMBER", "Track"},
};

// Both readers assemble the value byte by byte, so they work at unaligned offsets inside a packet.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is made unsigned before its shift, as shifting it as an int could run into the sign
// bit.
uint32_t le32(const unsigned char* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// One serial number's packet assembly and timing state. The libogg and libvorbis structures own
// heap memory through raw pointers, so the object cannot be copied and is held by pointer.
struct logical_stream {
    explicit logical_stream(int serial) { ogg_stream_init(&state, serial); }
    ~logical_stream() {
        ogg_stream_clear(&state);
        // vi and vc are initialised only when open() reaches the Vorbis headers; clearing them
        // before that would work on uninitialised memory.
        if (vorbis_ready) {
            vorbis_comment_clear(&vc);
            vorbis_info_clear(&vi);
        }
    }
    logical_stream(const logical_stream&) = delete;
    logical_stream& operator=(const logical_stream&) = delete;

    ogg_stream_state state;
    stream_kind kind = stream_kind::other;
    int number = -1;  // stream-header slot, -1 when not recognised
    // Samples per second, which turns granules into seconds. At 0, packets get no computed time,
    // and seeking and the length query are refused.
    int rate = 0;
    // Granule position of the latest packet queued, read from the file or estimated from block
    // sizes; relative seeks start from it.
    int64_t last_granule = 0;
    int headers = 0;
    long last_block = 0;  // block size of the previous audio packet
    bool vorbis_ready = false;
    vorbis_info vi;
    vorbis_comment vc;
};

// Pairs the granule position a page carries with the file offset where that page begins, which is
// where a seek restarts.
struct index_entry {
    int64_t granule;
    int64_t pos;
};

// Per-file state owned by the context's priv pointer; it goes away with that pointer, not in
// close().
struct ogg_private : demux_private {
    ogg_private() { ogg_sync_init(&sync); }
    ~ogg_private() override { ogg_sync_clear(&sync); }
    ogg_private(const ogg_private&) = delete;
    ogg_private& operator=(const ogg_private&) = delete;

    ogg_sync_state sync;
    // Points into the sync state's buffer, so it holds only until more data is requested from
    // sync. Feeding it to a stream state copies what is needed.
    ogg_page page;
    // Must be set together with each ogg_sync_reset and file seek, or the page offsets put in the
    // index and in packets would be wrong.
    int64_t sync_pos = 0;  // file position of the next byte the sync state has not framed
    int64_t page_pos = 0;  // file position of the current page
    std::vector<std::unique_ptr<logical_stream>> streams;
    // Borrowed from streams. It stays valid while that vector grows because the elements are
    // pointers to separate objects.
    logical_stream* audio = nullptr;
    std::vector<index_entry> index;
    // Highest granule found by the index, used as the stream's length in samples; 0 when no index
    // was built.
    int64_t last_granule = 0;
};

ogg_private* private_of(demux_context* ctx) { return ctx ? static_cast<ogg_private*>(ctx->priv.get()) : nullptr; }

// The next page into p->page: true, or false at the end (or, with a bound,
// when that many bytes passed without a page).
bool next_page(ogg_private* p, stream* s, int64_t bound = -1, const cancel_token* token = nullptr) {
    int64_t skipped = 0;
    for (;;) {
        // The result is a page's size when positive, a negated count of skipped bytes when
        // negative, and 0 when more data is needed.
        const long r = ogg_sync_pageseek(&p->sync, &p->page);
        if (r > 0) {
            p->page_pos = p->sync_pos;
            p->sync_pos += r;
            return true;
        }
        if (r < 0) {
            // r is negative here, so subtracting it moves both counters forward.
            p->sync_pos -= r;
            skipped -= r;
            continue;
        }
        // Bytes still buffered count too, as they may be an unfinished page. An Ogg page is at
        // most 65307 bytes, so a first page at the very start cannot pass the 65536 limit while it
        // is being collected.
        if (bound >= 0 && skipped + p->sync.fill - p->sync.returned > bound) return false;
        if (token && token->pending()) return false;
        char* buf = ogg_sync_buffer(&p->sync, block_size);
        const int n = s->read(buf, block_size);
        if (n <= 0) return false;
        ogg_sync_wrote(&p->sync, n);
    }
}

// Returns a borrowed pointer, or null when the serial number has not been seen.
logical_stream* find_stream(ogg_private* p, int serial) {
    for (auto& ls : p->streams)
        if (ls->state.serialno == serial) return ls.get();
    return nullptr;
}

// Recognises a stream by its first packet; fills the header's format.
void classify(logical_stream* ls, const ogg_packet& op, audio_header* sh_or_null, int* rate_out) {
    const unsigned char* d = op.packet;
    const long n = op.bytes;
    *rate_out = 0;
    if (n >= 7 && std::memcmp(d + 1, "vorbis", 6) == 0) {
        ls->kind = stream_kind::vorbis;
        if (n >= 16) *rate_out = static_cast<int>(le32(d + 12));
        if (sh_or_null) sh_or_null->format = fourcc("vrbs");
    } else if (n >= 80 && std::memcmp(d, "Speex", 5) == 0) {
        ls->kind = stream_kind::speex;
        *rate_out = static_cast<int>(le32(d + 36));
        if (sh_or_null) {
            sh_or_null->format = fourcc("spx ");
            sh_or_null->wf.samples_per_sec = le32(d + 36);
            sh_or_null->wf.channels = static_cast<uint16_t>(le32(d + 48));
            sh_or_null->wf.avg_bytes_per_sec = le32(d + 52) / 8;
            sh_or_null->codec_extra.assign(d, d + n);
        }
    } else if (n >= 4 && std::memcmp(d, "fLaC", 4) == 0) {
        ls->kind = stream_kind::flac_native;
    } else if (n >= 51 && std::memcmp(d + 1, "FLAC", 4) == 0) {
        ls->kind = stream_kind::flac_mapping;
        // STREAMINFO: the sample rate is the top 20 bits at byte 10 of it.
        const unsigned char* si = d + 17;
        *rate_out = static_cast<int>(uint32_t(si[10]) << 12 | uint32_t(si[11]) << 4 | si[12] >> 4);
        // STREAMINFO is 34 bytes long and starts at 17, which is why the packet must have at least
        // 51 bytes.
        if (sh_or_null) sh_or_null->codec_extra.assign(si, si + 34);
    } else if ((d[0] & 7) == 1 && n > 56 && std::memcmp(d + 1, "audio", 5) == 0) {
        ls->kind = stream_kind::other_audio;
        // The rate is stored in 64 bits; one that does not fit a positive int becomes 0, meaning
        // unknown.
        const uint64_t rate = le32(d + 25) | uint64_t(le32(d + 29)) << 32;
        *rate_out = rate <= 0x7FFFFFFF ? static_cast<int>(rate) : 0;
        if (!sh_or_null) return;
        // The format tag is written as four hex digits: "0055" becomes 0x55. The fifth byte stays
        // zero to end the string for strtoul.
        char hex[5] = {};
        std::memcpy(hex, d + 9, 4);
        wave_format& wf = sh_or_null->wf;
        wf.format_tag = static_cast<uint16_t>(std::strtoul(hex, nullptr, 16));
        wf.channels = le16(d + 45);
        wf.samples_per_sec = static_cast<uint32_t>(*rate_out);
        wf.avg_bytes_per_sec = le32(d + 49);
        wf.block_align = le16(d + 47);
        wf.bits_per_sample = le16(d + 41);
        sh_or_null->format = wf.format_tag;
        // The declared size may say anything: the extra data stays inside the packet.
        int64_t from = 57;
        int64_t size = static_cast<int64_t>(le32(d + 13)) - 56;
        if (wf.format_tag == 0xFF && n - 57 > 3) {
            from = 61;
            size -= 4;
        }
        // With n = 80 and a declared size of 300, 244 bytes are claimed but only the 23 after
        // offset 57 are copied. A declared size under 56 turns negative and copies nothing.
        size = std::min<int64_t>(size, n - from);
        if (size > 0) wf.extra.assign(d + from, d + from + size);
    }
}

// Writes a size as a run of 255s closed by a smaller byte: 600 gives 255, 255, 90. An exact 255
// gives 255, 0, since the closing byte marks the end.
void xiph_lace(std::vector<uint8_t>& out, size_t size) {
    while (size >= 255) {
        out.push_back(255);
        size -= 255;
    }
    out.push_back(static_cast<uint8_t>(size));
}

// Hands the packet's granule position on, and marks the stream's last packet:
// the one on a page flagged as the end, or, for a file whose last page lacks
// the flag, the one that reaches the last granule the index found.
void mark_granule(const ogg_private* p, const ogg_packet& op, demux_packet* dp) {
    dp->granule = op.granulepos;
    // A packet without a granule position carries -1 and cannot match the index. Without an index
    // last_granule is 0, so only the end flag counts.
    dp->last = op.e_o_s != 0 || (op.granulepos >= 0 && p->last_granule > 0 && op.granulepos >= p->last_granule);
}

}  // namespace

namespace detail {
// Matches the key without regard to case: "date=2001" gives "Year" with the value at "2001". The
// value points into the comment itself and is left untouched when null is returned.
const char* ogg_comment_tag(const char* comment, const char** value) {
    const char* tag = nullptr;
    for (const comment_row& row : comment_rows) {
        const size_t len = std::strlen(row.key);
        // The key must be followed by '=': "ALBUMARTIST=" is not "ALBUM".
        if (strncasecmp(comment, row.key, len) == 0 && comment[len] == '=') {
            tag = row.tag;
            *value = comment + len + 1;
        }
    }
    return tag;
}
}  // namespace detail

// Reads the run of beginning-of-stream pages at the front of the file. Only the first page is
// searched for under the byte limit; once one is found the data is taken to be Ogg.
int demux_ogg::probe(demux_context* ctx, const cancel_token& token) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s || s->seek(0) != 1) return 0;
    auto p = std::make_unique<ogg_private>();
    int next_number = 0;
    bool first = true;
    while (next_page(p.get(), s, first ? max_bytes_before_page : -1, &token)) {
        first = false;
        const int serial = ogg_page_serialno(&p->page);
        // Feeding this page matters for a source that open() cannot rewind: it has already left
        // the sync state and would otherwise be lost.
        if (!ogg_page_bos(&p->page)) {
            // The headers are over; this page belongs to a stream already seen.
            if (logical_stream* ls = find_stream(p.get(), serial)) ogg_stream_pagein(&ls->state, &p->page);
            break;
        }
        if (find_stream(p.get(), serial)) continue;
        auto ls = std::make_unique<logical_stream>(serial);
        ogg_stream_pagein(&ls->state, &p->page);
        ogg_packet op;
        // Peeking leaves the packet queued, so without a rewind it still comes out as the first
        // header.
        if (ogg_stream_packetpeek(&ls->state, &op) == 1) {
            int rate = 0;
            classify(ls.get(), op, nullptr, &rate);
            // Slots are numbered 0 to 255 in order of appearance; further streams are kept but get
            // no number.
            if (ls->kind != stream_kind::other && next_number < 256) {
                ls->number = next_number++;
                ls->rate = rate;
                audio_header* sh = ctx->new_header(ls->number);
                // The first call only learned the kind, so that unrecognised streams take no slot;
                // this one fills the header just made.
                if (sh) classify(ls.get(), op, sh, &rate);
                if (!p->audio) p->audio = ls.get();
            }
        }
        p->streams.push_back(std::move(ls));
    }
    if (!p->audio) {
        ctx->clear_parser_state();
        return 0;
    }
    ctx->priv = std::move(p);
    ctx_ = ctx;
    return type();
}

// Needs a successful probe, which sets ctx_ and the audio stream. Returns null on cancellation, a
// failed rewind or incomplete Vorbis headers.
demux_context* demux_ogg::open(const cancel_token& token) {
    ogg_private* p = private_of(ctx_);
    if (!p || !p->audio) return nullptr;
    stream* s = ctx_->st;
    logical_stream* audio = p->audio;
    demux_stream* ds = ctx_->audio.get();
    ds->id = audio->number;
    audio_header* sh = ctx_->header(audio->number);
    if (!sh) return nullptr;

    // A known length is taken to mean the source can be rewound. Otherwise reading goes on from
    // the pages the probe already queued.
    if (s->end_position() > 0) {
        ctx_->movi_start = 0;
        ctx_->movi_end = s->end_position();
        ctx_->seekable = true;
        // Index every page of the audio stream that carries a granule position.
        ogg_sync_reset(&p->sync);
        p->sync_pos = 0;
        if (s->seek(0) != 1) return nullptr;
        // This walks the whole file once, so the cancel token is checked at each page.
        while (next_page(p, s)) {
            if (token.pending()) return nullptr;
            if (ogg_page_serialno(&p->page) != audio->state.serialno) continue;
            const int64_t granule = ogg_page_granulepos(&p->page);
            // A page on which no packet ends has granule position -1 and gives no time to seek by.
            if (granule < 0) continue;
            p->index.push_back({granule, p->page_pos});
            p->last_granule = std::max(p->last_granule, granule);
        }
        // The walk ran to the end of the stream, so the end flag is cleared before going back.
        s->set_eof(false);
        if (s->seek(0) != 1) return nullptr;
        ogg_sync_reset(&p->sync);
        p->sync_pos = 0;
        // Drops the pages queued by the probe, as they are about to be read again from offset 0.
        // The serial numbers survive the reset.
        for (auto& ls : p->streams) ogg_stream_reset(&ls->state);
    } else {
        ctx_->seekable = false;
    }

    sh->ds = ds;
    ds->sh = sh;
    sh->codec_id = codec_vorbis;
    sh->bytes_per_sample = 2;
    if (audio->kind == stream_kind::vorbis) {
        vorbis_info_init(&audio->vi);
        vorbis_comment_init(&audio->vc);
        // Set before any header is parsed, so the destructor also releases a half-read set.
        audio->vorbis_ready = true;
        std::vector<std::vector<uint8_t>> packets;
        demuxer* previous = ctx_->parser;
        // This object stands in as the context's parser while ds fetches the headers. The loop
        // leaves only by break, so the previous parser is put back on every path.
        ctx_->parser = this;
        for (int i = 0; i < 3; ++i) {
            uint8_t* data = nullptr;
            const int len = ds->get_packet(&data);
            if (len <= 0 || !data) break;
            ogg_packet op{};
            op.packet = data;
            op.bytes = len;
            // libvorbis accepts the identification header only from a packet marked as the
            // beginning of the stream.
            op.b_o_s = i == 0;
            if (vorbis_synthesis_headerin(&audio->vi, &audio->vc, &op) != 0) break;
            packets.emplace_back(data, data + len);
        }
        ctx_->parser = previous;
        if (packets.size() != 3) return nullptr;
        for (int i = 0; i < audio->vc.comments; ++i) {
            const char* value = nullptr;
            if (const char* tag = detail::ogg_comment_tag(audio->vc.user_comments[i], &value))
                ctx_->set_tag(tag, value);
        }
        std::vector<uint8_t>& extra = sh->codec_extra;
        // The leading 2 is the packet count less one. Only the first two sizes are written, since
        // the third packet is whatever remains: sizes 30, 60 and 4000 start the data with 2, 30,
        // 60.
        extra.assign(1, 2);
        xiph_lace(extra, packets[0].size());
        xiph_lace(extra, packets[1].size());
        for (const auto& pk : packets) extra.insert(extra.end(), pk.begin(), pk.end());
        const std::vector<uint8_t>& id = packets[0];
        // The fields read below end at byte 27 of the identification header.
        if (id.size() > 28) {
            sh->wf.channels = id[11];
            sh->wf.samples_per_sec = le32(id.data() + 12);
            const auto max_rate = static_cast<int32_t>(le32(id.data() + 16));
            const auto nominal = static_cast<int32_t>(le32(id.data() + 20));
            const auto min_rate = static_cast<int32_t>(le32(id.data() + 24));
            // The maximum, nominal and minimum bitrates are tried in that order, with 0 and -1
            // meaning unset. A maximum of 0 and a nominal 128000 give 16000 bytes per second; any
            // other negative value gives 0.
            int32_t rate = max_rate;
            if (rate == 0 || rate == -1) rate = nominal;
            if (rate == 0 || rate == -1) rate = min_rate;
            sh->wf.avg_bytes_per_sec = rate > 0 ? static_cast<uint32_t>(rate / 8) : 0;
            sh->wf.bits_per_sample = 16;
        }
        audio->rate = audio->vi.rate > 0 ? static_cast<int>(audio->vi.rate) : audio->rate;
    }
    sh->channels = sh->wf.channels;
    sh->sample_rate = static_cast<int>(sh->wf.samples_per_sec);
    sh->in_bytes_per_sec = static_cast<int>(sh->wf.avg_bytes_per_sec);
    sh->out_bytes_per_sec = pcm_bytes_per_second(16, sh->wf.channels, sh->wf.samples_per_sec);
    return ctx_;
}

// Queues exactly one packet of the audio stream. Packets already assembled are drained before
// another page is read, and pages of other streams are dropped.
int demux_ogg::fill_buffer(demux_stream* ds) {
    ogg_private* p = private_of(ctx_);
    if (!p || !p->audio) return 0;
    logical_stream* ls = p->audio;
    stream* s = ctx_->st;
    ogg_packet op;
    for (;;) {
        const int r = ogg_stream_packetout(&ls->state, &op);
        if (r == 1) break;
        if (r < 0) continue;  // a gap in the stream: take the next whole packet
        do {
            if (!next_page(p, s)) {
                s->set_eof(true);
                return 0;
            }
        } while (ogg_page_serialno(&p->page) != ls->state.serialno);
        // Packets take the offset of the page fed in last, so one that spans pages is placed at
        // the page where it ends.
        ctx_->filepos = p->page_pos;
        ogg_stream_pagein(&ls->state, &p->page);
    }
    auto dp = std::make_unique<demux_packet>(static_cast<int>(op.bytes));
    std::memcpy(dp->data.data(), op.packet, static_cast<size_t>(op.bytes));
    dp->pos = ctx_->filepos;
    dp->flags = 1;
    mark_granule(p, op, dp.get());
    // Vorbis header packets have the lowest bit of the first byte set and audio packets have it
    // clear; headers get no time.
    if (op.bytes > 0 && (op.packet[0] & 1)) {
        ++ls->headers;
    } else if (ls->rate > 0) {
        long block = 0;
        if (ls->kind == stream_kind::vorbis && ls->vorbis_ready) block = vorbis_packet_blocksize(&ls->vi, &op);
        // A granule position from the file replaces the estimate, so rounding or gaps do not add
        // up beyond one page. Between them, blocks of 256 and 2048 add 576 samples.
        if (op.granulepos >= 0) {
            ls->last_granule = op.granulepos;
        } else if (block > 0 && ls->last_block > 0) {
            // Samples a packet adds: a quarter of its own block and the previous one.
            ls->last_granule += (ls->last_block + block) / 4;
        }
        if (block > 0) ls->last_block = block;
        dp->pts = static_cast<double>(ls->last_granule) / ls->rate;
    }
    ds->add(std::move(dp));
    return 1;
}

// Only lets go of the context; the private state stays with its owner.
void demux_ogg::close() { ctx_ = nullptr; }

// Jumps to an indexed page, then queues the first packet there whose time is known, so timing
// restarts from a value in the file instead of an estimate.
int demux_ogg::seek(float seconds, float delay, int flags) {
    ogg_private* p = private_of(ctx_);
    if (!p || !p->audio || p->audio->rate <= 0) return 0;
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    logical_stream* ls = p->audio;
    double target;
    // All three forms of target end up in granules, that is samples. A relative move counts from
    // the last packet queued, not from what has been heard.
    if (flags & seek_fraction) target = seconds * static_cast<double>(p->last_granule);
    else if (flags & seek_absolute) target = static_cast<double>(seconds) * ls->rate;
    else target = static_cast<double>(ls->last_granule) + static_cast<double>(seconds) * ls->rate;
    target = std::max(0.0, target);

    // The page whose granule is nearest the target; without an index, the start.
    int64_t pos = ctx_->movi_start;
    double best = -1;
    // With granules 0, 40000 and 90000 and a target of 60000, the page at 40000 wins by 20000 to
    // 30000. The choice may also lie past the target, and on a tie the earlier page stays.
    for (const index_entry& e : p->index) {
        const double distance = std::fabs(static_cast<double>(e.granule) - target);
        if (best < 0 || distance < best) {
            best = distance;
            pos = e.pos;
        }
    }
    stream* s = ctx_->st;
    s->set_eof(false);
    if (s->seek(pos) != 1) return 0;
    ogg_sync_reset(&p->sync);
    p->sync_pos = pos;
    ogg_stream_reset(&ls->state);
    // The block before the jump does not adjoin the next one, so it must not enter the sample
    // estimate.
    ls->last_block = 0;

    // Read forward to the first packet that carries a granule position.
    demux_stream* ds = ctx_->audio.get();
    ogg_packet op;
    for (;;) {
        const int r = ogg_stream_packetout(&ls->state, &op);
        if (r == 1 && op.granulepos >= 0) break;
        if (r == 1 && ls->kind == stream_kind::vorbis && ls->vorbis_ready && op.bytes > 0 && !(op.packet[0] & 1))
            ls->last_block = vorbis_packet_blocksize(&ls->vi, &op);
        // Packets without a granule position, and gaps, are passed over; only 0 means another page
        // is needed.
        if (r != 0) continue;
        do {
            // Running out of pages still counts as a completed seek, with the end marked on both
            // the stream and the queue.
            if (!next_page(p, s)) {
                s->set_eof(true);
                ds->eof = true;
                return 1;
            }
        } while (ogg_page_serialno(&p->page) != ls->state.serialno);
        ctx_->filepos = p->page_pos;
        ogg_stream_pagein(&ls->state, &p->page);
    }
    ls->last_granule = op.granulepos;
    if (ls->kind == stream_kind::vorbis && ls->vorbis_ready) {
        const long block = vorbis_packet_blocksize(&ls->vi, &op);
        // For a header packet libvorbis returns a negative error code, which must not be kept as a
        // block size.
        if (block > 0) ls->last_block = block;
    }
    auto dp = std::make_unique<demux_packet>(static_cast<int>(op.bytes));
    std::memcpy(dp->data.data(), op.packet, static_cast<size_t>(op.bytes));
    dp->pos = ctx_->filepos;
    dp->flags = 1;
    mark_granule(p, op, dp.get());
    dp->pts = static_cast<double>(op.granulepos) / ls->rate;
    // Copied out now because the packet is handed over to ds on the next line.
    const double time = dp->pts;
    ds->add(std::move(dp));
    if (audio_header* sh = ds->sh) {
        sh->pts = time;
        sh->resync = true;
    }
    return 1;
}

// The length is the last indexed granule over the rate: 441000 at 44100 gives 10 seconds. It
// returns 0 without writing a result when there is no index or rate, and -1 for a command it does
// not know.
int demux_ogg::control(int cmd, void* result) {
    ogg_private* p = private_of(ctx_);
    if (cmd == demux_ctrl_get_length) {
        if (!p || !p->audio || p->audio->rate <= 0 || p->last_granule <= 0) return 0;
        *static_cast<double*>(result) = static_cast<double>(p->last_granule) / p->audio->rate;
        return 1;
    }
    if (cmd == demux_ctrl_get_percent) return 0;
    return -1;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_ogg);

}  // namespace engine
