/*
 * Plays the audio of RealMedia files. The probe checks the magic and hangs a fresh real_private on
 * the context; open walks the header chunks up to DATA, collects stream descriptions and tags,
 * reads any index and picks one audio stream. After that fill_buffer takes one data packet per
 * call from the stream's position and either queues it, splits it into AAC units or copies it into
 * a super-block, which queue_block cuts up once its last row has arrived. Seeking moves the stream
 * to an indexed packet and discards the gathering state. Tags changed meanwhile are written back
 * in close, while the context is still held.
 */
#include "engine/parsers/demux_real.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "engine/stream.h"
#include "platform/debug_print.h"
#include "platform/text_encoding.h"

namespace engine {

namespace {

constexpr uint32_t rmf_magic = 0x2E524D46;   // ".RMF"
constexpr uint32_t ra_magic = 0x2E7261FD;    // ".ra\xfd"
constexpr int chunk_header_size = 10;        // id, size, version
constexpr int data_header_size = 18;
constexpr int max_streams = 32;
constexpr uint32_t max_header_chunk = 0x100000;
constexpr size_t max_index_entries = 0x1900000;
// How many data packets the open looks through for the first audio packet.
constexpr int audio_search_packets = 4096;
// The largest super-block gathered for de-interleaving. A codec's needs are
// tens of KB (16 sub-packets of a few KB); a header asking for more is damaged.
constexpr size_t max_super_block = 4u << 20;
// A data packet's length is 16-bit and counts its header too.
constexpr size_t max_packet_payload = 0xFFFF - 12;

// Packs four letters with the first in the highest byte, as be32 reads them from the file: "DATA"
// becomes 0x44415441. The array size of 5 admits four-letter literals with their terminator.
constexpr uint32_t id(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// The order is that of the strings in a CONT chunk; open and write_tags both walk this array, so
// reordering it would swap tags.
const char* const cont_tag_names[4] = {"Title", "Artist", "Copyright", "Comment"};

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1] << 16 | p[2] << 8 | p[3]); }
void put_be16(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}
void put_be32(std::string& out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

// A bounded big-endian reader over a chunk held in memory.
class cursor {
public:
    cursor(const uint8_t* data, size_t len) : p_(data), end_(data + len) {}
    bool ok() const { return ok_; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    const uint8_t* at() const { return p_; }
    // Failure sticks: once a take runs past the end, later ones fail too, numbers read as 0 and
    // texts as empty. Callers can therefore read a run of fields and test ok() once afterwards.
    bool take(size_t n) {
        if (!ok_ || n > left()) {
            ok_ = false;
            return false;
        }
        p_ += n;
        return true;
    }
    // take has already moved p_ when the value is fetched, hence the negative offsets here and in
    // u16 and u32.
    uint32_t u8() { return take(1) ? p_[-1] : 0; }
    uint32_t u16() { return take(2) ? be16(p_ - 2) : 0; }
    uint32_t u32() { return take(4) ? be32(p_ - 4) : 0; }
    std::string text(size_t n) {
        const uint8_t* s = p_;
        // All n bytes are consumed even when the text ends earlier, so the next field is read from
        // its right place.
        if (!take(n)) return {};
        // Writers pad with zeros; the text ends at the first.
        const auto* end = static_cast<const uint8_t*>(std::memchr(s, 0, n));
        return platform::LegacyTextToUtf8(
            std::string_view(reinterpret_cast<const char*>(s), end ? static_cast<size_t>(end - s) : n));
    }
    std::string str8() { return text(u8()); }
    std::string str16() { return text(u16()); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// The time of a packet in milliseconds and the file position of its header, where read_packet_head
// can start.
struct index_entry {
    uint32_t ms;
    int64_t pos;
};

// What the headers say about one stream. For interleaved audio a super-block is a table of
// sub_packet_h rows of frame_size bytes, filled by sub_packet_h data packets.
struct real_stream {
    bool audio = false;
    uint32_t avg_bit_rate = 0;
    // This and codec hold four-letter codes packed as id() packs them.
    uint32_t interleaver = 0;
    uint32_t codec = 0;
    int sub_packet_h = 0;
    // The size of one piece when the interleaver is "Int4"; also the default for block_align.
    int coded_frame_size = 0;
    int frame_size = 0;
    int sub_packet_size = 0;
    // The size of the packets queue_block cuts from a finished super-block.
    int block_align = 0;
    uint32_t max_packet = 0;  // the header's largest packet, 0 when not given
    std::vector<index_entry> index;
};

// The parser's state for one file, owned by the context through priv. Streams are looked up by
// their number in the file, so a number must be checked against max_streams before it is used as
// an index.
struct real_private : demux_private {
    uint32_t index_offset = 0;
    uint32_t data_offset = 0;
    uint32_t duration = 0;  // whole seconds
    std::array<real_stream, max_streams> streams;
    bool multirate = false;
    int64_t first_packet = 0;
    int64_t data_end = 0;    // 0 when unknown
    // Set once an index has been read or a scan begun, even if it yields no entries, so that the
    // whole file is not scanned again at each seek.
    bool index_ready = false;
    // Stays -1 when the file has no CONT chunk, which makes write_tags refuse.
    int64_t cont_pos = -1;
    int64_t cont_size = 0;
    // The super-block being gathered.
    std::vector<uint8_t> block;
    // One time per row, kept until the super-block is cut up.
    std::vector<double> times;
    // The row the next packet fills, from 0 to sub_packet_h - 1.
    int sub_packet = 0;
    // Set when a row could not be filled; queue_block then drops the whole super-block, as its
    // pieces are spread over all rows.
    bool block_broken = false;
    int64_t block_pos = 0;
    // Starts at a value no ordinary timestamp has, so that the first packet gets its time.
    uint32_t last_ts = 0xFFFFFFFF;
};

real_private* private_of(demux_context* ctx) { return ctx ? static_cast<real_private*>(ctx->priv.get()) : nullptr; }

// The de-interleaving the stream needs: "Int4" and "genr" for the codecs
// that use them; everything else arrives in playing order.
bool interleaved(const real_stream& rs) {
    if (rs.interleaver == id("Int4")) return rs.codec == id("28_8");
    if (rs.interleaver == id("genr")) return rs.codec == id("cook") || rs.codec == id("atrc");
    return false;
}

bool valid_interleave(const real_stream& rs) {
    const int h = rs.sub_packet_h;
    // The limits keep h * frame_size at 1024 * 65536 = 67,108,864 at most, which fits an int.
    if (h <= 0 || rs.frame_size <= 0 || h > 1024 || rs.frame_size > 0x10000) return false;
    // Adds up where the last piece of the last row ends, using fill_buffer's own offsets. With h
    // 12, frame_size 228 and coded_frame_size 38 that is 5 * 2 * 228 + 11 * 38 + 38 = 2736,
    // exactly the 12 * 228 bytes available.
    if (rs.interleaver == id("Int4"))
        return rs.coded_frame_size > 0 && h >= 2 && (h / 2 - 1) * 2 * rs.frame_size + (h - 1) * rs.coded_frame_size +
                                                         rs.coded_frame_size <= h * rs.frame_size;
    // A row has to split into whole pieces. The zero test comes first because it also guards the
    // division.
    if (rs.sub_packet_size <= 0 || rs.frame_size % rs.sub_packet_size != 0) return false;
    const int pieces = rs.frame_size / rs.sub_packet_size;
    // Tests the last piece of the last two rows. With h of 1 the first of them would be row -1 and
    // is passed over.
    for (int y : {h - 2, h - 1}) {
        if (y < 0) continue;
        if (detail::genr_offset(rs.sub_packet_size, h, pieces - 1, y) + static_cast<size_t>(rs.sub_packet_size) >
            static_cast<size_t>(h) * static_cast<size_t>(rs.frame_size))
            return false;
    }
    return true;
}

// The bytes one data packet of the stream brings to its super-block.
size_t packet_payload(const real_stream& rs) {
    // An "Int4" packet carries h / 2 coded frames: with h 12 and 38-byte frames, 6 * 38 = 228
    // bytes.
    if (rs.interleaver == id("Int4")) return static_cast<size_t>(rs.sub_packet_h / 2) * static_cast<size_t>(rs.coded_frame_size);
    return static_cast<size_t>(rs.frame_size);
}

// Whether a genuine file could fill the stream's super-block: each of its
// packets fits a data packet and the stream's own largest packet (when the
// header gives one), and all of them fit in the `data_bytes` the file holds
// (-1 when the size is not known).
bool super_block_fits(const real_stream& rs, int64_t data_bytes) {
    const size_t h = static_cast<size_t>(rs.sub_packet_h);
    const size_t payload = packet_payload(rs);
    if (h * static_cast<size_t>(rs.frame_size) > max_super_block || payload > max_packet_payload) return false;
    if (rs.max_packet > 0 && payload > rs.max_packet) return false;
    // The sign test must come first: cast to size_t, -1 would turn into a huge size instead of
    // meaning unknown.
    return data_bytes < 0 || h * payload <= static_cast<size_t>(data_bytes);
}

// The RealAudio type-specific header of stream `n`.
void read_realaudio(demux_context* ctx, real_private* p, int n, cursor& in, uint32_t avg_bit_rate) {
    // The stream is marked as audio only after its header has been read in full, so one that is
    // cut short is passed over when open chooses a stream.
    if (in.u32() != ra_magic) return;
    const uint32_t version = in.u16();
    real_stream& rs = p->streams[static_cast<size_t>(n)];
    // This version states no rate or channel count here, so fixed values are filled in. The
    // interleaver stays 0, which makes fill_buffer pass its packets on whole.
    if (version == 3) {
        in.take(14);
        const std::string title = in.str8();
        const std::string author = in.str8();
        const std::string copyright = in.str8();
        // Checked before a header is created or a tag set, so damaged strings leave no trace.
        if (!in.ok()) return;
        audio_header* sh = ctx->new_header(n);
        if (!sh) return;
        if (!title.empty()) ctx->set_tag("Title", title.c_str());
        if (!author.empty()) ctx->set_tag("Artist", author.c_str());
        if (!copyright.empty()) ctx->set_tag("Copyright", copyright.c_str());
        rs.audio = true;
        rs.avg_bit_rate = avg_bit_rate;
        rs.codec = id("lpcJ");
        rs.frame_size = 240;
        rs.block_align = 20;
        sh->format = fourcc("lpcJ");
        sh->codec_id = codec_ra_144;
        sh->sample_rate = 8000;
        sh->channels = 1;
        sh->wf = wave_format{};
        sh->wf.channels = 1;
        sh->wf.samples_per_sec = 8000;
        sh->wf.bits_per_sample = 16;
        sh->wf.avg_bytes_per_sec = avg_bit_rate / 8;
        sh->wf.block_align = 20;
        return;
    }
    if (version != 4 && version != 5) return;
    in.take(2 + 4 + 4 + 2 + 4);  // unused, ".ra4"/".ra5", data size, version, header size
    in.u16();                    // flavor
    rs.coded_frame_size = static_cast<int>(in.u32());
    in.take(12);
    rs.sub_packet_h = static_cast<int>(in.u16());
    rs.frame_size = static_cast<int>(in.u16());
    rs.sub_packet_size = static_cast<int>(in.u16());
    in.take(2);
    if (version == 5) in.take(6);
    const uint32_t rate = in.u16();
    in.take(2);
    const uint32_t bits = in.u16();
    const uint32_t channels = in.u16();
    if (version == 5) {
        rs.interleaver = in.u32();
        rs.codec = in.u32();
    } else {
        // Version 4 stores each code as a length-prefixed string. It is padded or cut to four
        // bytes, because be32 reads exactly four.
        auto code = [&in] {
            std::string s = in.str8();
            s.resize(4, '\0');
            return be32(reinterpret_cast<const uint8_t*>(s.data()));
        };
        rs.interleaver = code();
        rs.codec = code();
    }
    if (!in.ok()) return;
    audio_header* sh = ctx->new_header(n);
    if (!sh) return;
    rs.audio = true;
    rs.avg_bit_rate = avg_bit_rate;
    // The format field wants the first letter in the lowest byte, the reverse of id(): "cook" is
    // 0x636F6F6B in codec and 0x6B6F6F63 in format.
    const uint8_t code_bytes[4] = {static_cast<uint8_t>(rs.codec >> 24), static_cast<uint8_t>(rs.codec >> 16),
                                   static_cast<uint8_t>(rs.codec >> 8), static_cast<uint8_t>(rs.codec)};
    sh->format = static_cast<uint32_t>(code_bytes[0] | code_bytes[1] << 8 | code_bytes[2] << 16) |
                 static_cast<uint32_t>(code_bytes[3]) << 24;
    int block_align = rs.coded_frame_size;
    // Copies the codec's setup bytes into codec_extra, leaving out the first skip_after_length of
    // them. It returns false on a length over 0xFFFF or beyond the header, and the callers then do
    // not assign a codec_id.
    auto read_codec_data = [&](size_t skip_after_length) {
        in.take(version == 5 ? 4 : 3);
        const uint32_t len = in.u32();
        if (!in.ok() || len > 0xFFFF || len > in.left()) return false;
        in.take(std::min<size_t>(skip_after_length, len));
        const size_t extra = len - std::min<size_t>(skip_after_length, len);
        sh->codec_extra.assign(in.at(), in.at() + extra);
        in.take(extra);
        return true;
    };
    if (rs.codec == id("28_8")) {
        sh->codec_id = codec_ra_288;
    } else if (rs.codec == id("cook") || rs.codec == id("atrc") || rs.codec == id("sipr")) {
        if (read_codec_data(0)) sh->codec_id = codec_cook;
        // With "genr" the decoder's unit is the sub-packet, so the super-block is later cut at
        // that size rather than at coded_frame_size.
        if (rs.interleaver == id("genr")) block_align = rs.sub_packet_size;
    } else if (rs.codec == id("raac") || rs.codec == id("racp")) {
        // The format set here is what fill_buffer tests to split a packet into access units. The
        // first setup byte is skipped and does not reach codec_extra.
        sh->format = fourcc("MP4A");
        if (read_codec_data(1)) sh->codec_id = codec_aac;
    }
    if (interleaved(rs) && !valid_interleave(rs)) {
        // Its packets could not be put back in order: no decoder gets it.
        platform::DebugPrint("demux_real: stream %d has an impossible interleaving\n", n);
        // open allocates a super-block only for a nonzero codec_id, so this also keeps fill_buffer
        // from computing offsets with the refused sizes.
        sh->codec_id = 0;
    }
    rs.block_align = block_align;
    sh->codec_extra.shrink_to_fit();
    sh->sample_rate = static_cast<int>(rate);
    sh->channels = static_cast<int>(channels);
    sh->bytes_per_sample = 2;
    sh->wf.channels = static_cast<uint16_t>(channels);
    sh->wf.samples_per_sec = rate;
    // Rounds down to whole bytes per sample: 20 bits become 16.
    sh->wf.bits_per_sample = static_cast<uint16_t>(bits / 8 * 8);
    sh->wf.avg_bytes_per_sec = avg_bit_rate / 8;
    // The wave format's field has 16 bits, so a larger value is clamped here while rs.block_align
    // keeps the full one.
    sh->wf.block_align = static_cast<uint16_t>(std::clamp(block_align, 0, 0xFFFF));
}

// length counts the header too, so the payload is length - header.
struct packet_head {
    uint32_t length = 0;  // whole packet, header included
    int header = 12;
    int stream = 0;
    uint32_t ts = 0;
    uint32_t flags = 0;
};

// Reads the next packet header at the stream's position, stepping over the
// headers of further data chunks; false at an index chunk or the end.
bool read_packet_head(demux_context* ctx, packet_head* h) {
    stream* s = ctx->st;
    // Bounds the run of DATA headers that is stepped over, so a damaged file cannot hold the loop
    // here.
    for (int hops = 0; hops < 16; ++hops) {
        uint8_t b[13];
        if (s->read(b, 12) != 12) return false;
        const uint32_t word = be32(b);
        if (word == id("INDX")) return false;
        if (word == id("DATA")) {
            // Twelve of the chunk header's 18 bytes have been read already; the other 6 are
            // skipped to reach its first packet.
            s->skip(data_header_size - 12);
            continue;
        }
        const uint32_t version = be16(b);
        if (version > 1) return false;
        h->length = be16(b + 2);
        h->stream = static_cast<int>(be16(b + 4));
        h->ts = be32(b + 6);
        h->flags = b[11];
        h->header = 12;
        if (version == 1) {
            if (s->read(b + 12, 1) != 1) return false;
            // Version 1 has one byte more, and the flags are taken from that byte instead of byte
            // 11.
            h->flags = b[12];
            h->header = 13;
        }
        // Callers subtract header from length as unsigned numbers; a shorter length would wrap
        // around to nearly 4 GB.
        return h->length >= static_cast<uint32_t>(h->header);
    }
    return false;
}

// Scans the data packets from the first one and notes the key packets of the audio stream. The
// stream's position is put back afterwards, so playing can go on where it was.
void build_index(demux_context* ctx, real_private* p, int audio) {
    p->index_ready = true;
    auto& index = p->streams[static_cast<size_t>(audio)].index;
    // Entries read from the file's own index chunks are kept, which saves the scan.
    if (!index.empty()) return;
    stream* s = ctx->st;
    const int64_t back = s->tell();
    s->seek(p->first_packet);
    packet_head h;
    for (;;) {
        const int64_t pos = s->tell();
        if (!read_packet_head(ctx, &h)) break;
        // Takes key packets (flag bit 2) whose time is later than the last entry's. Times 0, 500,
        // 500, 900 give three entries, in rising order as seek's forward walk expects.
        if (h.stream == audio && (h.flags & 2) && (index.empty() || h.ts > index.back().ms) && index.size() < max_index_entries)
            index.push_back({h.ts, pos});
        if (s->skip(h.length - static_cast<uint32_t>(h.header)) != 1) break;
    }
    s->seek(back);
    // The scan usually runs into the end of the file; a flag left set would end playback.
    s->set_eof(false);
}

// Follows the chain of index chunks, each of which belongs to one stream and names the position of
// the next. Chunks for stream numbers of max_streams or more are stepped over.
void read_index(demux_context* ctx, real_private* p) {
    stream* s = ctx->st;
    int64_t at = p->index_offset;
    const int64_t file_end = s->end_position();
    for (int chunks = 0; chunks < max_streams * 4 && at > 0; ++chunks) {
        if (file_end > 0 && at >= file_end) break;
        uint8_t b[20];
        if (s->seek(at) != 1 || s->read(b, 20) != 20 || be32(b) != id("INDX")) break;
        uint32_t count = be32(b + 10);
        const int n = static_cast<int>(be16(b + 14));
        const int64_t next = be32(b + 16);
        // A count the file cannot hold is cut to what it can.
        if (file_end > 0) count = static_cast<uint32_t>(std::min<int64_t>(count, (file_end - at - 20) / 14));
        if (n < max_streams) {
            auto& index = p->streams[static_cast<size_t>(n)].index;
            for (uint32_t i = 0; i < count && index.size() < max_index_entries; ++i) {
                uint8_t e[14];
                if (s->read(e, 14) != 14) break;
                // An entry has 14 bytes, with the time at offset 2 and the packet's position at
                // offset 6.
                index.push_back({be32(e + 2), static_cast<int64_t>(be32(e + 6))});
            }
        }
        // The chain has to run forward. This ends it at a next offset of 0 and also breaks a loop
        // between chunks.
        if (next <= at) break;
        at = next;
    }
    p->index_ready = true;
}

// Queues the gathered super-block as blocks of the codec's size.
void queue_block(demux_context* ctx, real_private* p, const real_stream& rs) {
    demux_stream* ds = ctx->audio.get();
    const int block = rs.block_align;
    // Tests block for zero as well, since the loop advances by it and would otherwise not end.
    if (!p->block_broken && block > 0) {
        const size_t total = p->block.size();
        for (size_t o = 0; o + static_cast<size_t>(block) <= total; o += static_cast<size_t>(block)) {
            auto dp = std::make_unique<demux_packet>(block);
            std::memcpy(dp->data.data(), p->block.data() + o, static_cast<size_t>(block));
            // Only a block that begins a row gets a time. With 1024-byte rows and 256-byte blocks,
            // offset 2048 takes times[2], while 2304 is given none.
            if (o % static_cast<size_t>(rs.frame_size) == 0) dp->pts = p->times[o / static_cast<size_t>(rs.frame_size)];
            if (o == 0) {
                dp->flags = 16;
                // The blocks share the position of the packet that opened the super-block, because
                // gathering has to restart there to produce any of them.
                dp->pos = p->block_pos;
            } else {
                dp->pos = p->block_pos;
            }
            ds->add(std::move(dp));
        }
    }
    // Done for a dropped super-block too, so the next packet starts again at row 0.
    p->sub_packet = 0;
    p->block_broken = false;
}

void add_whole(demux_stream* ds, const uint8_t* data, size_t len, double pts, int64_t pos, bool key) {
    auto dp = std::make_unique<demux_packet>(static_cast<int>(len));
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (len > 0) std::memcpy(dp->data.data(), data, len);
    dp->pts = pts;
    dp->pos = pos;
    dp->flags = key ? 1 : 0;
    ds->add(std::move(dp));
}

}  // namespace

int demux_real::probe(demux_context* ctx, const cancel_token&) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s || s->seek(0) != 1) return 0;
    if (s->read_be32() != rmf_magic || s->eof()) return 0;
    // Replaces whatever state the context held, so open starts from the defaults of real_private.
    ctx->priv = std::make_unique<real_private>();
    ctx_ = ctx;
    return type();
}

demux_context* demux_real::open(const cancel_token&) {
    real_private* p = private_of(ctx_);
    if (!p) return nullptr;
    tags_changed_ = false;
    stream* s = ctx_->st;
    if (s->seek(4) != 1) return nullptr;
    int64_t at = s->read_be32();  // the file header's own size
    // A size below 8 cannot even cover the id and size fields, so the usual 18 bytes are assumed.
    if (at < 8) at = 18;
    int64_t data_pos = -1;
    // Reads one stream description. It returns without registering the stream when a field runs
    // past the chunk or the number does not fit the tables.
    auto read_mdpr = [this, p](cursor& in) {
        const int n = static_cast<int>(in.u16());
        in.u32();
        const uint32_t avg_bit_rate = in.u32();
        const uint32_t max_packet = in.u32();
        in.take(16);  // average packet size, start time, preroll, duration
        in.str8();    // stream name
        const std::string mime = in.str8();
        const uint32_t specific = in.u32();
        if (!in.ok() || specific > in.left()) return;
        // A cursor of its own keeps the codec header's reads inside the bytes this stream
        // declares.
        cursor data(in.at(), specific);
        // Comes before the range check, so a logical stream with a high number still marks the
        // file as multirate.
        if (mime.rfind("logical-", 0) == 0 && mime != "logical-fileinfo") p->multirate = true;
        // Stream numbers beyond the per-stream tables are not ours to play.
        if (n >= max_streams) return;
        if (mime.rfind("audio/", 0) == 0 && (mime.find("x-pn-realaudio") != std::string::npos ||
                                             mime.find("x-pn-multirate-realaudio") != std::string::npos)) {
            read_realaudio(ctx_, p, n, data, avg_bit_rate);
            p->streams[static_cast<size_t>(n)].max_packet = max_packet;
        } else if (mime.find("X-MP3-draft-00") != std::string::npos) {
            if (audio_header* sh = ctx_->new_header(n)) {
                sh->format = fourcc("aduU");
                p->streams[static_cast<size_t>(n)].audio = true;
                p->streams[static_cast<size_t>(n)].avg_bit_rate = avg_bit_rate;
            }
        }
    };
    std::vector<uint8_t> chunk;
    // Bounds the walk through files made up of many tiny chunks.
    for (int chunks = 0; chunks < 1024; ++chunks) {
        uint8_t head[chunk_header_size];
        if (s->seek(at) != 1 || s->read(head, chunk_header_size) != chunk_header_size) break;
        const uint32_t kind = be32(head);
        const uint32_t size = be32(head + 4);
        // A chunk is at least as large as its own header; a size of 0 would leave the loop at the
        // same place.
        if (size < chunk_header_size) break;
        if (kind == id("DATA")) {
            data_pos = at;
            // A smaller size, such as 0, is no usable length and leaves data_end at 0, meaning
            // unknown.
            if (size >= data_header_size) p->data_end = at + size;
            break;
        }
        if (kind == id("PROP") || kind == id("MDPR") || kind == id("CONT")) {
            // Checked before the resize, so a damaged size cannot demand gigabytes of memory.
            if (size > max_header_chunk) return nullptr;
            chunk.resize(size - chunk_header_size);
            if (s->read(chunk.data(), static_cast<int>(chunk.size())) != static_cast<int>(chunk.size())) return nullptr;
            cursor in(chunk.data(), chunk.size());
            if (kind == id("PROP")) {
                in.take(20);
                // Milliseconds are cut to whole seconds: 215,900 becomes 215. Anything below one
                // second becomes 0, which control treats as not given.
                p->duration = in.u32() / 1000;
                in.take(4);
                p->index_offset = in.u32();
                p->data_offset = in.u32();
            } else if (kind == id("CONT")) {
                for (const char* name : cont_tag_names) {
                    const std::string text = in.str16();
                    if (!text.empty()) ctx_->set_tag(name, text.c_str());
                }
                // write_tags later overwrites this chunk in place and needs its position and full
                // size.
                p->cont_pos = at;
                p->cont_size = size;
            } else {
                read_mdpr(in);
            }
        }
        at += size;
    }
    if (data_pos < 0) return nullptr;
    p->first_packet = data_pos + data_header_size;
    ctx_->movi_start = p->first_packet;
    // A truncated file may declare more data than it has, so the range stops at the file's real
    // end when that is known.
    if (p->data_end > 0) ctx_->movi_end = std::min<int64_t>(p->data_end, s->end_position() > 0 ? s->end_position() : p->data_end);
    if (p->index_offset > 0) read_index(ctx_, p);

    // The audio stream: the richest one of a multirate file, else the first
    // audio stream whose packet comes first.
    int audio = -1;
    if (p->multirate) {
        for (int n = 0; n < max_streams; ++n) {
            const real_stream& rs = p->streams[static_cast<size_t>(n)];
            // The comparison is strict, so among equal bit rates the lowest stream number wins.
            if (rs.audio && ctx_->header(n) && (audio < 0 || rs.avg_bit_rate > p->streams[static_cast<size_t>(audio)].avg_bit_rate))
                audio = n;
        }
    } else {
        s->seek(p->first_packet);
        packet_head h;
        for (int i = 0; i < audio_search_packets && read_packet_head(ctx_, &h); ++i) {
            if (h.stream < max_streams && p->streams[static_cast<size_t>(h.stream)].audio && ctx_->header(h.stream)) {
                audio = h.stream;
                break;
            }
            if (s->skip(h.length - static_cast<uint32_t>(h.header)) != 1) break;
        }
        // When the search met no packet of a playable stream, the lowest-numbered audio stream is
        // taken.
        for (int n = 0; n < max_streams && audio < 0; ++n) {
            if (p->streams[static_cast<size_t>(n)].audio && ctx_->header(n)) audio = n;
        }
    }
    // Reading the index and searching for packets have moved the stream; fill_buffer expects to
    // start at the first packet.
    s->seek(p->first_packet);
    s->set_eof(false);
    demux_stream* ds = ctx_->audio.get();
    if (audio >= 0) {
        audio_header* sh = ctx_->header(audio);
        const real_stream& rs = p->streams[static_cast<size_t>(audio)];
        const int64_t end = ctx_->movi_end > 0 ? ctx_->movi_end : s->end_position();
        // Has to precede the allocation below, whose size comes straight from the file's header.
        if (interleaved(rs) && !super_block_fits(rs, end > 0 ? std::max<int64_t>(end - p->first_packet, 0) : -1)) {
            platform::DebugPrint("demux_real: %s: stream %d asks for a %d x %d byte interleaving that its file"
                                 " cannot fill\n", ctx_->url.c_str(), audio, rs.sub_packet_h, rs.frame_size);
            return nullptr;
        }
        ds->id = audio;
        ds->sh = sh;
        sh->ds = ds;
        sh->in_bytes_per_sec = static_cast<int>(sh->wf.avg_bytes_per_sec);
        sh->out_bytes_per_sec = pcm_bytes_per_second(sh->wf.bits_per_sample, sh->wf.channels, sh->wf.samples_per_sec);
        // A non-empty block is what tells fill_buffer to de-interleave, so it is left empty for
        // other streams.
        if (interleaved(rs) && sh->codec_id != 0) {
            p->block.assign(static_cast<size_t>(rs.sub_packet_h) * static_cast<size_t>(rs.frame_size), 0);
            p->times.assign(static_cast<size_t>(rs.sub_packet_h), 0);
        }
    } else {
        // No packet's stream number can equal -2, so fill_buffer skips every packet, and seek
        // refuses.
        ds->id = -2;
    }
    return ctx_;
}

// Handles one data packet per call. A return of 1 means the packet was consumed, not that
// something was queued: foreign packets and unfinished super-blocks also give 1. A 0 means the end
// of the data or a failed read.
int demux_real::fill_buffer(demux_stream* ds) {
    (void)ds;
    real_private* p = private_of(ctx_);
    if (!p) return 0;
    stream* s = ctx_->st;
    const int64_t pos = s->tell();
    packet_head h;
    if (!read_packet_head(ctx_, &h)) return 0;
    const uint32_t len = h.length - static_cast<uint32_t>(h.header);
    demux_stream* audio = ctx_->audio.get();
    if (h.stream != audio->id || h.stream >= max_streams) {
        // Stepping over the payload leaves the stream at the next header.
        return s->skip(len) == 1 ? 1 : 0;
    }
    ctx_->filepos = pos;
    std::vector<uint8_t> data(len);
    if (s->read(data.data(), static_cast<int>(len)) != static_cast<int>(len)) return 0;
    const real_stream& rs = p->streams[static_cast<size_t>(h.stream)];
    const bool key = h.flags & 2;
    // A timestamp is handed on once: packets at 2500, 2500 and 2600 ms get 2.5, 0 and 2.6.
    const double pts = h.ts != p->last_ts ? h.ts / 1000.0 : 0;
    p->last_ts = h.ts;

    if (!p->block.empty()) {
        const int hgt = rs.sub_packet_h;
        // A key packet opens a super-block. If packets were lost, the unfinished one is abandoned
        // here and the rows line up again.
        if (key) p->sub_packet = 0;
        const int y = p->sub_packet;
        if (y == 0) {
            p->block_pos = pos;
            p->block_broken = false;
        }
        p->times[static_cast<size_t>(y)] = pts;
        uint8_t* out = p->block.data();
        const size_t size = p->block.size();
        if (rs.interleaver == id("Int4")) {
            const size_t piece = static_cast<size_t>(rs.coded_frame_size);
            // A packet too short for its pieces breaks the super-block before the loop could read
            // past the end of data. Rows are still counted, so the next super-block starts in
            // step.
            if (len < piece * static_cast<size_t>(hgt / 2)) p->block_broken = true;
            for (int x = 0; x < hgt / 2 && !p->block_broken; ++x) {
                // Pieces of one packet land two rows apart, and packets fill the gaps side by
                // side. With 228-byte rows and 38-byte pieces, piece 1 of packet 3 goes to 456 +
                // 114 = 570.
                const size_t o = static_cast<size_t>(x) * 2 * static_cast<size_t>(rs.frame_size) + static_cast<size_t>(y) * piece;
                if (o + piece > size) { p->block_broken = true; break; }
                std::memcpy(out + o, data.data() + static_cast<size_t>(x) * piece, piece);
            }
        } else {
            const size_t piece = static_cast<size_t>(rs.sub_packet_size);
            const int pieces = rs.frame_size / rs.sub_packet_size;
            if (len < piece * static_cast<size_t>(pieces)) p->block_broken = true;
            for (int x = 0; x < pieces && !p->block_broken; ++x) {
                // Where a piece belongs is left to genr_offset, the same function valid_interleave
                // tested at open.
                const size_t o = detail::genr_offset(rs.sub_packet_size, hgt, x, y);
                if (o + piece > size) { p->block_broken = true; break; }
                std::memcpy(out + o, data.data() + static_cast<size_t>(x) * piece, piece);
            }
        }
        // The last row completes the table. queue_block resets the row counter itself, hence the
        // else.
        if (y + 1 >= hgt) queue_block(ctx_, p, rs);
        else p->sub_packet = y + 1;
        return 1;
    }
    audio_header* sh = audio->sh;
    if (sh && sh->format == fourcc("MP4A") && len >= 2) {
        // AAC: a count of access units, their sizes, then the units.
        const uint32_t count = be16(data.data()) >> 4;
        // The count is in the upper 12 bits of the first two bytes: 0x0020 means 2 units, so two
        // sizes follow and the first unit starts at byte 6.
        size_t at = 2 + 2 * static_cast<size_t>(count);
        bool first = true;
        // The second condition keeps the size field about to be read inside the packet, whatever
        // the count claims.
        for (uint32_t i = 0; i < count && 2 + 2 * i + 2 <= len; ++i) {
            const size_t n = be16(data.data() + 2 + 2 * i);
            // A unit reaching beyond the packet ends the split; those before it stay queued.
            if (at + n > len) break;
            // The packet's time and key flag go to its first unit, and the others get 0 and no
            // key.
            add_whole(audio, data.data() + at, n, first ? pts : 0, pos, key && first);
            first = false;
            at += n;
        }
        return 1;
    }
    add_whole(audio, data.data(), len, pts, pos, key);
    return 1;
}

// The tags have to be written before ctx_ is cleared, because write_tags finds the stream and the
// tag values through it.
void demux_real::close() {
    if (ctx_ && tags_changed_) write_tags();
    tags_changed_ = false;
    ctx_ = nullptr;
}

int demux_real::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    real_private* p = private_of(ctx_);
    demux_stream* ds = ctx_->audio.get();
    if (!p || ds->id < 0 || ds->id >= max_streams || !ds->sh) return 0;
    // A file without an index of its own is scanned at the first seek, which reads through all its
    // packet headers.
    if (!p->index_ready) build_index(ctx_, p, ds->id);
    const auto& index = p->streams[static_cast<size_t>(ds->id)].index;
    if (index.empty()) return 0;
    // Walks to the first entry at or after the target, counted from the first entry's time, or to
    // the last entry. With entries at 0, 2000, 5000 and 9000 ms, a target of 3000 lands on 5000.
    size_t i = 0;
    const double target = static_cast<double>(seconds) * 1000.0;
    while (i + 1 < index.size() && static_cast<double>(index[i].ms) - index[0].ms < target) ++i;
    ctx_->st->seek(index[i].pos);
    ctx_->st->set_eof(false);
    // Rows gathered before the jump do not belong with the packets that follow it.
    p->sub_packet = 0;
    p->block_broken = false;
    // Without this, landing on a packet with the same timestamp as the last one read would give it
    // no time.
    p->last_ts = 0xFFFFFFFF;
    ds->fill();
    ds->sh->pts = index[i].ms / 1000.0;
    return 1;
}

// For the length it returns 1 with the header's duration, 2 with an estimate from the index and 0
// when neither is to be had. Other commands give -1.
int demux_real::control(int cmd, void* result) {
    real_private* p = private_of(ctx_);
    if (cmd == demux_ctrl_get_length) {
        if (!p) return 0;
        if (p->duration > 0) {
            *static_cast<double*>(result) = p->duration;
            return 1;
        }
        // Some writers leave the duration out: the last key packet's time
        // is a far better guess than the byte count.
        demux_stream* ds = ctx_->audio.get();
        // Building the index reads through the file and returns, which needs a seekable stream.
        if (ds->id < 0 || ds->id >= max_streams || !ctx_->seekable) return 0;
        if (!p->index_ready) build_index(ctx_, p, ds->id);
        const auto& index = p->streams[static_cast<size_t>(ds->id)].index;
        if (index.empty() || index.back().ms == 0) return 0;
        *static_cast<double*>(result) = index.back().ms / 1000.0;
        return 2;
    }
    return -1;
}

// Returns 1 when the chunk was written and 0 otherwise; each check comes before the write, so a
// refusal leaves the file as it was.
int demux_real::write_tags() {
    real_private* p = private_of(ctx_);
    // Only over an existing CONT chunk, and only when the new one fits in it:
    // growing the file would leave the index chunks' own offsets behind.
    if (!p || p->cont_pos < 0) return 0;
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
        const char* value = ctx_->get_tag(cont_tag_names[i]);
        texts[i] = value ? value : "";
        // Each text is preceded by a 16-bit length, which cannot express more.
        if (texts[i].size() > 0xFFFF) return 0;
    }
    // The 8 bytes are the four length fields. Texts of 5, 6, 0 and 7 bytes need 10 + 8 + 18 = 36.
    int64_t size = chunk_header_size + 8;
    for (const auto& t : texts) size += static_cast<int64_t>(t.size());
    if (size > p->cont_size) {
        platform::DebugPrint("demux_real: the new tags do not fit in the file's CONT chunk\n");
        return 0;
    }
    const int64_t pad = p->cont_size - size;
    // The padding goes into the comment and counts in its length field, so the sum has to fit 16
    // bits too.
    if (texts[3].size() + static_cast<size_t>(pad) > 0xFFFF) return 0;
    // In a 60-byte chunk, texts needing 36 bytes leave 24 zeros. The reader ends a text at the
    // first zero, so they do not show up in the comment.
    texts[3].append(static_cast<size_t>(pad), '\0');
    std::string cont;
    put_be32(cont, id("CONT"));
    // The old size is kept, so the chunk after this one is still found at the same place.
    put_be32(cont, static_cast<uint32_t>(p->cont_size));
    put_be16(cont, 0);
    for (const auto& t : texts) {
        put_be16(cont, static_cast<uint32_t>(t.size()));
        cont += t;
    }
    stream* s = ctx_->st;
    if (s->seek_long(p->cont_pos) != 1 || s->write(cont.data(), static_cast<int>(cont.size())) != 1) return 0;
    return 1;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_real);

}  // namespace engine
