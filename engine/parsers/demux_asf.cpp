/*
 * Turns an ASF header and its fixed-size data packets into timed packets for one audio stream, and
 * can write five basic tags back. Probing stores the 30-byte header in the context's private
 * state; opening walks the header objects for the audio format, packet size, preroll and tag
 * position, then asks for a first packet. Each file packet goes through parse_packet to hand_on,
 * which gathers fragments in the stream's partial packet until a new sequence number or the end of
 * data makes queue_partial release it. Probe must succeed before open, and open before reading or
 * seeking, because packet_size is 0 until then.
 */
#include "engine/parsers/demux_asf.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/registry.h"
#include "engine/stream.h"
#include "platform/debug_print.h"
#include "platform/text_encoding.h"

namespace engine {

namespace {

using guid = std::array<uint8_t, 16>;

// A GUID in its little-endian file layout.
constexpr guid make_guid(uint32_t d1, uint16_t d2, uint16_t d3, uint64_t d4) {
    guid g{};
    for (int i = 0; i < 4; ++i) g[i] = static_cast<uint8_t>(d1 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[4 + i] = static_cast<uint8_t>(d2 >> (8 * i));
    for (int i = 0; i < 2; ++i) g[6 + i] = static_cast<uint8_t>(d3 >> (8 * i));
    // The last eight bytes keep their written order, most significant first, unlike the three
    // fields before them: for header_guid the first shift is 56 and gives A6, while d1 is stored
    // as 30 26 B2 75.
    for (int i = 0; i < 8; ++i) g[8 + i] = static_cast<uint8_t>(d4 >> (8 * (7 - i)));
    return g;
}

constexpr guid header_guid = make_guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr guid stream_properties_guid = make_guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365ull);
constexpr guid audio_media_guid = make_guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442Bull);
constexpr guid audio_spread_guid = make_guid(0xBFC3CD50, 0x618F, 0x11CF, 0x8BB200AA00B4E220ull);
constexpr guid file_properties_guid = make_guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365ull);
constexpr guid ext_content_description_guid = make_guid(0xD2D0A440, 0xE307, 0x11D2, 0x97F000A0C95EA850ull);
constexpr guid content_description_guid = make_guid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr guid data_guid = make_guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);

// GUID (16), 64-bit size (8), object count (4) and two reserved bytes; the header objects start
// right after.
constexpr int header_object_size = 30;
// Bounds the buffer that open allocates from a size the file states, and keeps that size within an
// int for the read.
constexpr int64_t max_header_body = 0x100000;
constexpr int object_header_size = 24;     // GUID and 64-bit size
// The common 24 bytes plus file id (16), packet count (8) and two reserved bytes; the first packet
// follows them.
constexpr int data_object_header_size = 50;
// Packet sizes outside this range are not ASF as any writer makes it; they
// would either spin on empty packets or allocate without bound.
constexpr uint32_t min_packet_size = 20;
constexpr uint32_t max_packet_size = 0x100000;
// A media object reassembled from fragments never grows beyond this.
constexpr int max_media_object = 1 << 22;

// In the order of the five lengths in the content description object. open and write_tags both
// index by it, and write_tags puts its padding into entry 3, so the order must not change.
const char* const content_tag_names[5] = {"Title", "Artist", "Copyright", "Comment", "Rating"};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or more
// would be shifted into the sign bit.
uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }
// Bits above the low 16 are dropped, so the caller has to check the range first, as write_tags
// does with its 0xFFFF limit.
void put_le16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void put_le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
bool same_guid(const uint8_t* p, const guid& g) { return std::memcmp(p, g.data(), g.size()) == 0; }

struct asf_private : demux_private {
    // Kept after probing because write_tags raises the size at offset 16 and writes these bytes
    // back.
    uint8_t header[header_object_size] = {};
    std::vector<uint8_t> packet;
    int packet_size = 0;
    // The three scramble values stay at 1 for a stream that is not interleaved, and queue_partial
    // then leaves the data as it is.
    int scramble_span = 1;
    int scramble_packet_len = 1;  // virtual packet length
    int scramble_chunk_len = 1;   // virtual chunk length
    double packets_per_sec = 0;
    double play_duration = 0;     // seconds, preroll excluded
    uint32_t preroll_ms = 0;
    // File offset of the content description object, or -1 when the header has none, in which case
    // tags cannot be written.
    int64_t content_description_pos = -1;
    int64_t content_description_size = 0;
    bool partial_flushed = false;
};

// The cast is unchecked: it relies on probe having put an asf_private into this context. Null
// comes back for a null context or an empty priv.
asf_private* private_of(demux_context* ctx) { return ctx ? static_cast<asf_private*>(ctx->priv.get()) : nullptr; }

// A bounded reader over one packet or header body.
class cursor {
public:
    cursor(const uint8_t* data, size_t len) : p_(data), end_(data + len) {}
    bool ok() const { return ok_; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    // Gives the current position without checking it. Callers save it, take the length, and may
    // read through it only if that take succeeded.
    const uint8_t* at() const { return p_; }
    // A value of 0, 1, 2 or 4 bytes as a two-bit length type says.
    uint32_t sized(int length_type) {
        // Code 3 stands for four bytes, not three. The mask lets callers pass a flags byte merely
        // shifted: with flags 0x08, flags >> 3 gives code 1, a one-byte field. Code 0 consumes
        // nothing and yields 0.
        switch (length_type & 3) {
        case 1: return byte();
        case 2: return take(2) ? le16(p_ - 2) : 0;
        case 3: return take(4) ? le32(p_ - 4) : 0;
        default: return 0;
        }
    }
    uint32_t byte() { return take(1) ? p_[-1] : 0; }
    uint32_t u16() { return take(2) ? le16(p_ - 2) : 0; }
    uint32_t u32() { return take(4) ? le32(p_ - 4) : 0; }
    bool take(size_t n) {
        // Failure sticks: the position stays put and later reads return 0, so a run of fields can
        // be read first and checked once with ok(). Comparing with left() instead of adding n to
        // the pointer avoids overflow on huge lengths.
        if (!ok_ || n > left()) {
            ok_ = false;
            return false;
        }
        p_ += n;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

}  // namespace

namespace detail {
// Undoes interleaving group by group, a group being span * chunks pieces of chunk_len bytes. With
// span 2 and 3 chunks, the stored pieces 0 1 2 3 4 5 come out as 0 3 1 4 2 5. A tail shorter than
// a group stays as it is.
void asf_descramble(uint8_t* data, size_t len, int span, int chunks, int chunk_len) {
    if (span < 1 || chunks < 1 || chunk_len < 1) return;
    const size_t c = static_cast<size_t>(chunk_len);
    const size_t group = static_cast<size_t>(span) * static_cast<size_t>(chunks) * c;
    // The group is read from a copy because writing in place would overwrite pieces that are still
    // to be placed.
    std::vector<uint8_t> copy(group);
    for (size_t g = 0; g + group <= len; g += group) {
        std::memcpy(copy.data(), data + g, group);
        uint8_t* out = data + g;
        for (int i = 0; i < chunks; ++i) {
            for (int j = 0; j < span; ++j) {
                std::memcpy(out, copy.data() + static_cast<size_t>(i + j * chunks) * c, c);
                out += c;
            }
        }
    }
}
}  // namespace detail

namespace {

// Closes the object being assembled and passes it to the stream's queue. Descrambling waits until
// here because its groups may span several fragments.
void queue_partial(demux_context* ctx, demux_stream* ds) {
    if (!ds->partial) return;
    const asf_private* p = private_of(ctx);
    const int span = p->scramble_span;
    const int chunk = p->scramble_chunk_len;
    // For example, a virtual packet of 1200 bytes with chunks of 300 gives 4. The test on chunk
    // guards the division.
    const int chunks = chunk > 0 ? p->scramble_packet_len / chunk : 0;
    if (ds == ctx->audio.get() && span > 1 && chunks > 1 && chunk > 0)
        detail::asf_descramble(ds->partial->data.data(), static_cast<size_t>(ds->partial->len), span, chunks, chunk);
    ds->add(std::move(ds->partial));
    ds->asf_seq = -1;
}

// One payload (or fragment of one) of stream `id`.
void hand_on(demux_context* ctx, int id, const uint8_t* data, int len, int seq, int64_t ms, int offset, bool key) {
    // Payloads of other streams are dropped here. When the file has no audio, open sets the id to
    // -2, which no 7-bit stream number equals, so nothing gets through.
    demux_stream* ds = ctx->audio.get();
    if (ds->id != id || len < 0) return;
    asf_private* p = private_of(ctx);
    if (ds->partial) {
        // An equal sequence number means another fragment of the same object; a different one
        // means that object is over, so it is queued before the new one starts. An object
        // therefore leaves one payload late.
        if (ds->asf_seq == seq) {
            demux_packet* dp = ds->partial.get();
            // A mismatch is only reported: the fragment is still appended at the current length,
            // not placed at its stated offset.
            if (dp->len != offset)
                platform::DebugPrint("warning! fragment.len=%d BUT next fragment offset=%d  \n", dp->len, offset);
            // The fragment is dropped and the object keeps what it has. The sum fits an int, since
            // len is at most one packet of 1 MiB and the object at most 4 MiB.
            if (dp->len + len > max_media_object) return;
            // Keeps 8 spare bytes behind the payload; len does not count them.
            dp->data.resize(static_cast<size_t>(dp->len + len) + 8, 0);
            std::memcpy(dp->data.data() + dp->len, data, static_cast<size_t>(len));
            dp->len += len;
            return;
        }
        queue_partial(ctx, ds);
    }
    // With nothing to append to, a fragment that starts past 0 has lost its beginning, as when
    // reading starts in the middle of an object. It is skipped until an object start arrives.
    if (offset > 0) {
        platform::DebugPrint("warning!  broken fragment, %d bytes missing  \n", offset);
        return;
    }
    auto dp = std::make_unique<demux_packet>(len);
    std::memcpy(dp->data.data(), data, static_cast<size_t>(len));
    // Writers add the preroll to every time stamp; the music starts at 0.
    const int64_t t = ms - static_cast<int64_t>(p->preroll_ms);
    // With a preroll of 3000 ms, a stamp of 5000 becomes 2.0 seconds; stamps inside the preroll
    // become 0.
    dp->pts = t > 0 ? static_cast<double>(t) * 0.001 : 0;
    // The start of the file packet, set by fill_buffer before parsing, not the position of the
    // payload itself.
    dp->pos = ctx->filepos;
    dp->flags = key ? 1 : 0;
    ds->partial = std::move(dp);
    ds->asf_seq = seq;
}

// Parses one data packet; damaged fields end the packet, never the stream.
void parse_packet(demux_context* ctx, const uint8_t* packet, int packet_size) {
    cursor in(packet, static_cast<size_t>(packet_size));
    uint32_t flags = in.byte();
    // The top bit tells an error-correction byte from the length flags. A first byte of 0x82 skips
    // two bytes, and the real flags follow.
    if (flags & 0x80) {
        // Error-correction data: the flag byte holds its length.
        if (!in.take(flags & 0x0F)) return;
        flags = in.byte();
    }
    // Holds the length types of three fields in each payload header. For 0x5D these are one byte
    // for the sequence, four for the offset and one for the replicated data length.
    const uint32_t props = in.byte();
    int plen = static_cast<int>(in.sized(flags >> 5));
    // The value is not needed, but the field must be consumed or the padding length would be read
    // from the wrong place.
    in.sized(flags >> 1);  // sequence
    const int padding = static_cast<int>(in.sized(flags >> 3));
    if ((flags >> 5 & 3) != 0) {
        if (plen > packet_size) {
            platform::DebugPrint("Warning! plen>packetsize! (%d>%d)  \n", plen, packet_size);
            plen = packet_size;
        }
    } else {
        // Without a length field the packet fills its fixed size less the padding: 3200 bytes with
        // 40 of padding leave 3160.
        plen = packet_size - padding;
    }
    // Catches a length of 2^31 or more that turned negative in the cast, and a padding larger than
    // the packet; both fall back to the full size.
    if (plen < 0 || plen > packet_size) plen = packet_size;
    in.take(6);  // send time and duration
    if (!in.ok()) return;

    int payloads = 1;
    int payload_len_type = 0;
    const bool multiple = flags & 1;
    if (multiple) {
        const uint32_t b = in.byte();
        // The low six bits count the payloads and the top two give the type of their length
        // fields: 0x83 means three payloads with two-byte lengths.
        payloads = static_cast<int>(b & 0x3F);
        payload_len_type = static_cast<int>(b >> 6);
    }
    for (int n = 0; n < payloads && in.ok(); ++n) {
        const uint32_t sn = in.byte();
        // The low seven bits are the stream number; the top bit marks a key frame.
        const int id = static_cast<int>(sn & 0x7F);
        const bool key = sn & 0x80;
        const int seq = static_cast<int>(in.sized(props >> 4));
        const uint32_t offset = in.sized(props >> 2);
        const uint32_t rlen = in.sized(props);
        int64_t ms = 0;
        const uint8_t* replicated = in.at();
        if (!in.take(rlen)) break;
        // A replicated length of 1 marks a compressed payload, whose offset field carries the time
        // stamp instead. Otherwise the time sits in bytes 4 to 7 of the replicated data, hence the
        // test for 8; with less, the time stays 0.
        const bool compressed = rlen == 1;
        if (compressed) ms = offset;
        else if (rlen >= 8) ms = le32(replicated + 4);
        const size_t used = static_cast<size_t>(in.at() - packet);
        size_t len = 0;
        if (multiple) {
            len = in.sized(payload_len_type);
            if (!in.ok()) break;
        } else {
            // A single payload has no length field and takes the rest. Both numbers count from the
            // packet start: plen 3160 with 30 bytes used leaves 3130.
            len = static_cast<size_t>(plen) > used ? static_cast<size_t>(plen) - used : 0;
        }
        if (len > in.left()) {
            platform::DebugPrint("ASF_parser: warning! segment len=%d\n", static_cast<int>(len));
            // An overlong payload is cut to the bytes present, so the take below cannot fail and
            // the data read so far is still used.
            len = in.left();
        }
        const uint8_t* data = in.at();
        in.take(len);
        if (!compressed) {
            hand_on(ctx, id, data, static_cast<int>(len), seq, ms, static_cast<int>(offset), key);
            continue;
        }
        // Compressed payload: a run of sub-payloads, each a length byte and data.
        cursor sub(data, len);
        // Sub-payloads are whole objects numbered upward from seq, so each call to hand_on closes
        // the one before. Eight bytes made of two groups with length byte 3 become objects seq and
        // seq + 1.
        int object = seq;
        while (sub.left() > 0) {
            const int sub_len = static_cast<int>(sub.byte());
            const uint8_t* sub_data = sub.at();
            if (!sub.take(static_cast<size_t>(sub_len))) {
                platform::DebugPrint("ASF_parser: warning! groups total != len\n");
                break;
            }
            hand_on(ctx, id, sub_data, sub_len, object++, ms, 0, key);
        }
    }
    // Payloads handed on before the damage stay with the stream; just the remainder of this packet
    // is lost.
    if (!in.ok()) platform::DebugPrint("Warning! invalid packet 1, sig11 coming soon...\n");
}

}  // namespace

// --- the parser --------------------------------------------------------------

int demux_asf::probe(demux_context* ctx, const cancel_token&) {
    stream* s = ctx ? ctx->st : nullptr;
    if (!s || s->seek(0) != 1) return 0;
    auto p = std::make_unique<asf_private>();
    if (s->read(p->header, header_object_size) != header_object_size) return 0;
    // Offset 24 holds the number of header objects. The context is changed only after this test,
    // so a file of another type leaves its priv untouched.
    if (!same_guid(p->header, header_guid) || le32(p->header + 24) > 256) return 0;
    ctx->priv = std::move(p);
    ctx->seekable = true;
    ctx_ = ctx;
    return type();
}

// Returns null when the header is damaged, has no usable packet size or is not followed by the
// data object. A file without audio still opens, but yields no packets.
demux_context* demux_asf::open(const cancel_token&) {
    asf_private* p = private_of(ctx_);
    if (!p) return nullptr;
    tags_changed_ = false;
    stream* s = ctx_->st;
    const uint64_t header_size = le64(p->header + 16);
    // The lower bound is tested first because the unsigned subtraction would wrap for a size below
    // 30.
    if (header_size < header_object_size || header_size - header_object_size > max_header_body) return nullptr;
    std::vector<uint8_t> body(header_size - header_object_size);
    if (s->seek(header_object_size) != 1 || s->read(body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size()))
        return nullptr;

    int audio_id = -1;
    uint32_t max_bit_rate = 0;
    uint64_t duration_100ns = 0;
    // Walks the objects by their stated sizes. A size of at least 24 guarantees progress, and one
    // within the remaining bytes keeps the cursor inside the body; fewer than 24 bytes at the end
    // are ignored.
    for (size_t pos = 0; pos + object_header_size <= body.size();) {
        const uint8_t* obj = body.data() + pos;
        const uint64_t size = le64(obj + 16);
        if (size < object_header_size || size > body.size() - pos) {
            platform::DebugPrint("DEMUX_InvalidLengthInASFHeader\n");
            return nullptr;
        }
        cursor in(obj + object_header_size, static_cast<size_t>(size) - object_header_size);
        if (same_guid(obj, stream_properties_guid)) {
            const uint8_t* type = in.at();
            const bool audio = in.take(16) && same_guid(type, audio_media_guid);
            const uint8_t* ec_type = in.at();
            // Passes the error-correction type GUID, remembered in ec_type, and the 8-byte time
            // offset.
            in.take(16 + 8);
            const uint32_t ts_len = in.u32();
            const uint32_t ec_len = in.u32();
            const int id = static_cast<int>(in.u16() & 0x7F);
            in.take(4);
            const uint8_t* ts = in.at();
            in.take(ts_len);
            const uint8_t* ec = in.at();
            in.take(ec_len);
            // One check covers the whole run of reads above, and it must come before ts and ec are
            // read through.
            if (!in.ok()) {
                platform::DebugPrint("DEMUX_InvalidLengthInASFHeader\n");
                return nullptr;
            }
            // The first audio stream wins. 18 bytes is the fixed part of the wave format, with the
            // count of extra bytes at offset 16.
            if (audio && ts_len >= 18 && audio_id < 0) {
                audio_header* sh = ctx_->new_header(id);
                if (sh) {
                    wave_format& wf = sh->wf;
                    wf.format_tag = le16(ts);
                    wf.channels = le16(ts + 2);
                    wf.samples_per_sec = le32(ts + 4);
                    wf.avg_bytes_per_sec = le32(ts + 8);
                    wf.block_align = le16(ts + 12);
                    wf.bits_per_sample = le16(ts + 14);
                    // The extra bytes never reach past the type-specific data.
                    const size_t extra = std::min<size_t>(le16(ts + 16), ts_len - 18);
                    wf.extra.assign(ts + 18, ts + 18 + extra);
                    audio_id = id;
                    p->scramble_span = p->scramble_packet_len = p->scramble_chunk_len = 1;
                    if (same_guid(ec_type, audio_spread_guid) && ec_len >= 5) {
                        const int span = ec[0];
                        const int vpl = le16(ec + 1);
                        const int vcl = le16(ec + 3);
                        // Only a whole number of chunks per virtual packet can be undone.
                        if (span > 0 && vcl > 0 && vpl >= vcl && vpl % vcl == 0) {
                            // A virtual packet of 1200 with chunks of 300 is accepted; 1000 with
                            // 300 is not, and the values of 1 set above then leave the data in
                            // stored order.
                            p->scramble_span = span;
                            p->scramble_packet_len = vpl;
                            p->scramble_chunk_len = vcl;
                        }
                    }
                }
            }
        } else if (same_guid(obj, file_properties_guid)) {
            // Passes the file id, file size, creation date and packet count, 40 bytes in all, to
            // reach the play duration.
            in.take(16 + 8 + 8 + 8);
            duration_100ns = le64(in.at());
            in.take(8 + 8);
            p->preroll_ms = static_cast<uint32_t>(le64(in.at()));
            // Passes the preroll, the flags and the minimum packet size. The maximum that follows
            // is taken as the size of every packet.
            in.take(8 + 4 + 4);
            const uint32_t packet_size = in.u32();
            max_bit_rate = in.u32();
            if (!in.ok()) {
                platform::DebugPrint("DEMUX_InvalidLengthInASFHeader\n");
                return nullptr;
            }
            if (packet_size < min_packet_size || packet_size > max_packet_size) return nullptr;
            p->packet_size = static_cast<int>(packet_size);
        } else if (same_guid(obj, ext_content_description_guid)) {
            const uint32_t count = in.u16();
            for (uint32_t i = 0; i < count && in.ok(); ++i) {
                const uint32_t name_len = in.u16();
                const uint8_t* name = in.at();
                in.take(name_len);
                const uint32_t value_type = in.u16();
                const uint32_t value_len = in.u16();
                const uint8_t* value = in.at();
                if (!in.take(value_len)) break;
                // Only text values convert; the album title is the one kept.
                if (value_type == 0 && platform::Utf16LeToUtf8(name, name_len) == "WM/AlbumTitle")
                    ctx_->set_tag("Album", platform::Utf16LeToUtf8(value, value_len).c_str());
            }
            // A break in the loop also ends here with ok() false, so a damaged entry fails the
            // whole open.
            if (!in.ok()) {
                platform::DebugPrint("DEMUX_InvalidLengthInASFHeader\n");
                return nullptr;
            }
        } else if (same_guid(obj, content_description_guid)) {
            uint32_t lens[5];
            // All five lengths come before the first text, so they are collected before any text
            // is taken.
            for (uint32_t& len : lens) len = in.u16();
            for (int i = 0; i < 5 && in.ok(); ++i) {
                const uint8_t* text = in.at();
                if (!in.take(lens[i])) break;
                const std::string value = platform::Utf16LeToUtf8(text, lens[i]);
                if (!value.empty()) ctx_->set_tag(content_tag_names[i], value.c_str());
            }
            if (!in.ok()) {
                platform::DebugPrint("DEMUX_InvalidLengthInASFHeader\n");
                return nullptr;
            }
            // pos counts from the start of the body, which begins 30 bytes into the file: an
            // object at pos 100 lies at offset 130. write_tags rewrites it there.
            p->content_description_pos = header_object_size + static_cast<int64_t>(pos);
            p->content_description_size = static_cast<int64_t>(size);
        }
        pos += static_cast<size_t>(size);
    }
    // Zero means no file properties object was found. Later code divides by the packet size, so
    // opening stops here.
    if (p->packet_size == 0) return nullptr;
    p->packet.assign(static_cast<size_t>(p->packet_size), 0);
    // 64000 bits per second with packets of 1600 bytes is 8000 / 1600 = 5 packets per second.
    p->packets_per_sec = static_cast<double>(max_bit_rate) / 8.0 / p->packet_size;
    // The stated duration counts 100 ns units and includes the preroll: 1834000000 units less 3000
    // ms is 180.4 seconds, kept as 180. A result of 0 makes control report no length.
    const double duration = static_cast<double>(duration_100ns) / 1e7 - p->preroll_ms / 1000.0;
    p->play_duration = duration > 0 ? static_cast<double>(static_cast<int64_t>(duration)) : 0;

    uint8_t data_head[object_header_size];
    // No seek is needed: reading the body left the stream just past the header, where the data
    // object must begin.
    if (s->read(data_head, object_header_size) != object_header_size || !same_guid(data_head, data_guid))
        return nullptr;
    const int64_t data_start = static_cast<int64_t>(header_size);
    const uint64_t data_size = le64(data_head + 16);
    ctx_->movi_start = data_start + data_object_header_size;
    // A data object of unknown (0) or impossible size runs to the end of the file.
    if (data_size >= static_cast<uint64_t>(data_object_header_size) && data_size < (uint64_t(1) << 62))
        ctx_->movi_end = data_start + static_cast<int64_t>(data_size);
    if (s->end_position() > 0 && (ctx_->movi_end <= 0 || ctx_->movi_end > s->end_position()))
        ctx_->movi_end = s->end_position();

    demux_stream* ds = ctx_->audio.get();
    ds->id = audio_id >= 0 ? audio_id : -2;
    s->seek(ctx_->movi_start);
    if (audio_id >= 0) {
        // The queue asks its context's parser for packets: that is us already.
        demuxer* previous = ctx_->parser;
        ctx_->parser = this;
        // A packet is asked for before the audio header is completed; if none comes, ds->sh is not
        // set here.
        const bool got = ds->fill() == 1;
        ctx_->parser = previous;
        audio_header* sh = ctx_->header(audio_id);
        if (got && sh) {
            const wave_format& wf = sh->wf;
            sh->format = wf.format_tag;
            sh->codec_id = wf.format_tag == 0x160 ? codec_wma1 : wf.format_tag == 0x161 ? codec_wma2 : 0;
            sh->channels = wf.channels;
            sh->sample_rate = static_cast<int>(wf.samples_per_sec);
            sh->in_bytes_per_sec = static_cast<int>(wf.avg_bytes_per_sec);
            // A format that states 0 bits per sample is counted as 16, so the output byte rate
            // does not come out as 0.
            const int bits = wf.bits_per_sample ? wf.bits_per_sample : 16;
            sh->out_bytes_per_sec = pcm_bytes_per_second(bits, wf.channels, wf.samples_per_sec);
            sh->ds = ds;
            ds->sh = sh;
        }
    }
    return ctx_;
}

// Reads one file packet. A result of 1 means progress, not that something was queued: the packet
// may only have extended the partial object or belonged to another stream. 0 means the end.
int demux_asf::fill_buffer(demux_stream* ds) {
    asf_private* p = private_of(ctx_);
    if (!p || p->packet_size <= 0) return 0;
    (void)ds;
    stream* s = ctx_->st;
    const int64_t pos = s->tell();
    // A packet that would cross movi_end counts as the end. When movi_end is unknown, a short read
    // ends the data instead.
    bool ended = ctx_->movi_end > 0 && pos + p->packet_size > ctx_->movi_end;
    if (!ended) {
        ended = s->read(p->packet.data(), p->packet_size) != p->packet_size;
    }
    if (ended) {
        s->set_eof(true);
        // The last media object has no successor to close it: queue it now.
        demux_stream* audio = ctx_->audio.get();
        if (audio->partial) {
            queue_partial(ctx_, audio);
            return 1;
        }
        return 0;
    }
    // Set before parsing because hand_on stamps packets with it; relative seeks also start from
    // it.
    ctx_->filepos = pos;
    parse_packet(ctx_, p->packet.data(), p->packet_size);
    return 1;
}

void demux_asf::close() {
    // Must run before ctx_ is cleared, since write_tags works through it. The flag is reset
    // whatever the result, so a failed write is not repeated.
    if (ctx_ && tags_changed_) write_tags();
    tags_changed_ = false;
    ctx_ = nullptr;
}

int demux_asf::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    asf_private* p = private_of(ctx_);
    if (!p || p->packet_size <= 0) return 0;
    // A relative seek counts from the start of the packet read last, not from the stream's current
    // position.
    const int64_t base = (flags & seek_absolute) ? ctx_->movi_start : ctx_->filepos;
    double packets;
    if (flags & seek_fraction) {
        // A fraction is taken of the whole packets in the data: 0.5 of 1000 packets is packet 500.
        packets = seconds * static_cast<double>((ctx_->movi_end - ctx_->movi_start) / p->packet_size);
    } else {
        double per_sec = p->packets_per_sec;
        // Without a bit rate in the header, the average is packets divided by play time. If
        // neither is known the rate stays 0, and an absolute seek in seconds lands at the start.
        if (per_sec <= 0 && p->play_duration > 0)
            per_sec = static_cast<double>((ctx_->movi_end - ctx_->movi_start) / p->packet_size) / p->play_duration;
        packets = seconds * per_sec;
    }
    // The packet count is cut to a whole number before multiplying, which keeps the target on a
    // packet boundary relative to base: 12.7 packets of 1600 bytes give 19200.
    int64_t target = base + static_cast<int64_t>(packets) * p->packet_size;
    target = std::max(target, ctx_->movi_start);
    if (ctx_->movi_end > 0) target = std::min(target, ctx_->movi_end);
    ctx_->st->seek(target);
    // Reading may have set the end flag earlier; it has to go before the fill below asks for data.
    ctx_->st->set_eof(false);
    demux_stream* ds = ctx_->audio.get();
    if (audio_header* sh = ds->sh) {
        // Filling comes first so that the clock takes the time of the packet actually reached,
        // which may differ from the time asked for.
        ds->fill();
        sh->pts = ds->pts;
        sh->resync = true;
    }
    return 1;
}

// 0 means the command is known but has no answer here, -1 that it is not handled. For the length,
// result must point to a double.
int demux_asf::control(int cmd, void* result) {
    asf_private* p = private_of(ctx_);
    if (cmd == demux_ctrl_get_length) {
        if (!p || p->play_duration <= 0) return 0;
        *static_cast<double*>(result) = p->play_duration;
        return 1;
    }
    if (cmd == demux_ctrl_get_percent) return 0;
    return -1;
}

// Rebuilds the content description from the current tags. A result that fits is padded to the old
// size; a larger one first has the rest of the file moved up. Returns 1 once written, 0 if nothing
// could be done or a step failed.
int demux_asf::write_tags() {
    asf_private* p = private_of(ctx_);
    // With no description object there is no place that readers look at.
    if (!p || p->content_description_pos < 0) return 0;
    std::string texts[5];
    for (int i = 0; i < 5; ++i) {
        // A tag the file never had stays absent rather than becoming empty.
        const char* value = ctx_->get_tag(content_tag_names[i]);
        if (value && *value) texts[i] = platform::Utf8ToUtf16Le(value);
        // Text lengths are stored in 16 bits. The test comes before the first write, so an
        // overlong tag leaves the file unchanged.
        if (texts[i].size() > 0xFFFF) return 0;
    }
    // The object's own 24 bytes plus five 2-byte lengths, 34 in all before the texts.
    int64_t size = object_header_size + 10;
    for (const auto& t : texts) size += static_cast<int64_t>(t.size());
    int64_t growth = 0;
    if (size <= p->content_description_size) {
        // Pad the description (after its terminating zero) to keep the object's size.
        const int64_t pad = p->content_description_size - size;
        if (texts[3].size() + static_cast<size_t>(pad) > 0xFFFF) return 0;
        texts[3].append(static_cast<size_t>(pad), '\0');
        size = p->content_description_size;
    } else {
        growth = size - p->content_description_size;
    }
    std::string object(reinterpret_cast<const char*>(content_description_guid.data()), 16);
    uint8_t size_bytes[8];
    put_le64(size_bytes, static_cast<uint64_t>(size));
    object.append(reinterpret_cast<const char*>(size_bytes), 8);
    for (const auto& t : texts) put_le16(object, static_cast<uint32_t>(t.size()));
    for (const auto& t : texts) object += t;

    stream* s = ctx_->st;
    if (growth > 0) {
        // The bytes behind the old object must move before the larger one is written, or it would
        // overwrite them. The header's total size then grows by the same amount, so that open
        // still finds the data object at its end.
        if (!move_data(growth, p->content_description_pos + p->content_description_size)) return 0;
        put_le64(p->header + 16, le64(p->header + 16) + static_cast<uint64_t>(growth));
        if (s->seek_long(0) != 1 || s->write(p->header, header_object_size) != 1) return 0;
    }
    if (s->seek_long(p->content_description_pos) != 1 ||
        s->write(object.data(), static_cast<int>(object.size())) != 1)
        return 0;
    // A later write compares against the size now in the file.
    p->content_description_size = size;
    return 1;
}

ORVO_REGISTER_COMPONENT(demuxer, demux_asf);

}  // namespace engine
