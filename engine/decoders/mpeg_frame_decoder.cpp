/*
 * Turns one MPEG audio frame of layer II or III into interleaved float samples. decode parses the
 * header, layer2 or layer3 fills the subbands array, and run_synthesis makes 32 samples per
 * channel from each time slot of it. Layer III gets there through scalefactors, Huffman decoding,
 * requantisation, joint stereo, alias reduction and the hybrid filter bank, in that order. Frames
 * must come in stream order, since the bit reservoir, the IMDCT overlap and the synthesis history
 * carry over between them. A frame that fails its checksum is replaced by silence run through the
 * same filters, which keeps the timing.
 */
#include "engine/decoders/mpeg_frame_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/decoders/mpeg_kernels.h"
#include "engine/decoders/mpeg_tables.h"

namespace engine {

namespace {

using mpeg::get_tables;
using mpeg::tables;

// Reads bits MSB first from a byte range; past the end it reads zeros, so a
// damaged frame can never make it read outside the range.
class bit_reader {
public:
    // Keeps only a pointer: the bytes must outlive the reader and stay unchanged while it is in
    // use.
    bit_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next 64 bits, of which the top 57 are always valid.
    uint64_t peek57() const {
        const size_t byte = pos_ >> 3;
        uint64_t w = 0;
        // The fast path loads eight bytes at once, so it needs all eight inside the range; the
        // byte swap puts the first byte on top on a little-endian machine.
        if (byte + 8 <= size_) {
            std::memcpy(&w, data_ + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            for (size_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < size_ ? data_[byte + i] : 0);
        }
        // The position may lie up to 7 bits into its byte. Shifting those away leaves at least 64
        // - 7 = 57 real bits, with zeros below them.
        return w << (pos_ & 7);
    }
    uint32_t peek32() const { return static_cast<uint32_t>(peek57() >> 32); }
    uint32_t get(int n) {
        // n may be 0 to 32. Zero needs its own exit, because shifting a 32-bit value by 32 is
        // undefined; zero-width scalefactors do ask for it.
        if (n == 0) return 0;
        const uint32_t v = peek32() >> (32 - n);
        pos_ += static_cast<size_t>(n);
        return v;
    }
    void skip(size_t n) { pos_ += n; }
    size_t pos() const { return pos_; }
    void set_pos(size_t p) { pos_ = p; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// CRC-16 (polynomial 0x8005) over `nbits` bits starting at bit `start`.
uint16_t crc16_bits(const uint8_t* data, size_t start, size_t nbits, uint16_t crc) {
    // The running value comes in as a parameter so that separate ranges can be chained: both
    // layers start with 0xFFFF over header bits 16 to 31 and pass the result on to the bits after
    // the checksum.
    for (size_t i = start; i < start + nbits; ++i) {
        const int in = (data[i >> 3] >> (7 - (i & 7))) & 1;
        const int top = (crc >> 15) & 1;
        crc = static_cast<uint16_t>(crc << 1);
        if (top ^ in) crc ^= 0x8005;
    }
    return crc;
}

// Looks up the Huffman code at the top of the 32-bit window w; returns its
// value and sets *bits to the code's length. Codes are at most 19 bits long.
inline int huff_lookup(uint32_t w, const mpeg::huff_table& t, int* bits) {
    int width = t.root_bits;
    int used = 0;
    mpeg::huff_slot s = t.slots[w >> (32 - width)];
    // A slot that is no leaf points to a further table: value is that table's first index and bits
    // is its index width. In a leaf, bits counts only what the code uses of the last index, so the
    // bits after a short code are not consumed.
    while (!s.leaf) {
        used += width;
        width = s.bits;
        s = t.slots[s.value + static_cast<int>((w << used) >> (32 - width))];
    }
    *bits = used + s.bits;
    return s.value;
}

// Side information of one channel in one granule. layer3 resets it before parsing, so fields that
// a frame doesn't send, such as the region counts with window switching, read as 0.
struct granule {
    int part2_3_length = 0;
    int big_values = 0;
    int global_gain = 0;
    int scalefac_compress = 0;
    int window_switching = 0;
    int block_type = 0;
    int mixed = 0;
    int table_select[3] = {};
    int subblock_gain[3] = {};
    int region0_count = 0;
    int region1_count = 0;
    int preflag = 0;
    int scalefac_scale = 0;
    int count1_table = 0;
};

// Number of scalefactors in each of four parts, by coding case, then by block kind: long, short,
// mixed. Each row adds up to 21 for long, 36 for short (12 bands of 3 windows) and 33 for mixed
// blocks (6 long values and 9 bands of 3 windows).
constexpr uint8_t kLsfPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

constexpr float kInvSqrt2 = 0.70710678118654752f;

}  // namespace

// Everything that decoding needs between and within frames. The channel histories and the
// reservoir must survive from frame to frame; most other arrays are scratch space whose contents
// are only good for the current granule or frame.
struct mpeg_frame_decoder::state {
    const tables& t = get_tables();
    const mpeg::kernels& k = mpeg::choose_kernels();

    struct channel {
        // Second half of each subband's last IMDCT output, to be added to the first half of the
        // next one.
        alignas(32) float overlap[32][18] = {};
        // Ring of the last 16 vectors made by synthesise; vpos is the newest one.
        alignas(32) float v[16][64] = {};
        int vpos = 0;
    };
    channel ch[2];

    // Layer III bit reservoir: the main data of earlier frames, then this one's.
    static constexpr int kReservoir = 4096;
    // The 16 spare bytes take the zeros that layer3 writes after the last main data byte, even
    // when the reservoir is full.
    uint8_t reservoir[kReservoir + 16] = {};
    int res_len = 0;

    // Per-frame work areas, kept here so that no frame allocates.
    alignas(32) float xr[2][576] = {};
    // Huffman-decoded lines raised to the power 4/3, signed, before scaling.
    alignas(32) float xq[576] = {};
    // Per channel, a line index from which on all lines are zero. It is an upper bound, not the
    // exact last value, and each step that can spread values upwards has to raise it, or hybrid
    // would drop them.
    int nonzero[2] = {};
    // Indexed by channel, time slot and subband. Layer II uses all 36 slots; layer III uses 18 for
    // each granule.
    alignas(32) float subbands[2][36][32] = {};
    granule gr[2][2];
    int scfsi[2] = {};
    // Scalefactors stay here between the granules of a frame, because the second granule may reuse
    // groups of the first.
    int sf_long[2][22] = {};
    int sf_short[2][13][3] = {};
    // Largest value that each right-channel field could hold in a low sampling frequency stream.
    // stereo takes a position equal to it as "no intensity here".
    int is_max_long[22] = {};
    int is_max_short[13] = {};

    void synthesise(channel& c, const float* s, float* out, int stride);
    void run_synthesis(int channels, int slots, float* out);

    bool layer2(const mpeg_header& h, const uint8_t* data, size_t len, float* out);
    bool layer3(const mpeg_header& h, const uint8_t* data, size_t len, float* out);
    void read_scalefactors_mpeg1(bit_reader& br, const granule& g, int ch, int gr_index);
    void read_scalefactors_lsf(bit_reader& br, granule& g, int ch, bool is_right);
    void huffman(bit_reader& br, const granule& g, const mpeg_header& h, size_t end, int ch);
    void requantise(const granule& g, const mpeg_header& h, int ch);
    // Joint stereo; the right channel's granule decides the blocks and intensity positions.
    void stereo(const granule& g1, const mpeg_header& h);
    void antialias(const granule& g, int ch);
    void hybrid(const granule& g, int ch, int gr_index);
    // Three 12-point IMDCTs of one subband's short blocks, windowed and overlap-added.
    void imdct_short(const float* in, float* prev, float* res);
};

void mpeg_frame_decoder::state::synthesise(channel& c, const float* s, float* out, int stride) {
    // The transform yields 32 values, and cosine symmetry gives the 64 that the window needs: v[0]
    // is x[16], v[17] is -x[31], v[47] is -x[1], v[48] is -x[0] and v[63] is -x[15].
    alignas(32) float x[32];
    k.dct32(s, x, t.dct_factor, &t.dct_matrix[0][0]);
    // The ring runs backwards, from 0 to 15, so older vectors follow the newest at rising indices
    // and nothing has to be moved.
    c.vpos = (c.vpos - 1) & 15;
    float* v = c.v[c.vpos];
    for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -x[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -x[i - 48];

    k.synth_window(c.v, c.vpos, t.synth_window, out, stride);
}

void mpeg_frame_decoder::state::run_synthesis(int channels, int slots, float* out) {
    // Output is interleaved: in stereo, slot 2 of channel 1 starts at 2 * 32 * 2 + 1 = 129 and
    // steps by 2. Slots must run in order, since each call pushes one vector into its channel's
    // history.
    for (int slot = 0; slot < slots; ++slot)
        for (int c = 0; c < channels; ++c)
            synthesise(ch[c], subbands[c][slot], out + slot * 32 * channels + c, channels);
}

// ---------------------------------------------------------------- layer II

bool mpeg_frame_decoder::state::layer2(const mpeg_header& h, const uint8_t* data, size_t len, float* out) {
    const int nch = h.channels;
    int table;
    if (h.lsf()) {
        table = 4;
    } else {
        // The allocation table depends on the bit rate per channel: 192 in stereo at 44100 Hz is
        // 96 per channel and selects table 1, while the same rate at 48000 Hz selects table 0.
        const int per_channel = h.bitrate / nch;
        if (per_channel <= 48) table = h.sample_rate == 32000 ? 3 : 2;
        else if (per_channel <= 80 || h.sample_rate == 48000) table = 0;
        else table = 1;
    }
    const mpeg::layer2_alloc& a = t.layer2[table];
    const int sblimit = a.sblimit;
    // In joint stereo the subbands from bound upwards share one set of samples; mode_ext 1 puts
    // bound at 8. The cap keeps bound within the coded subbands, which the zeroing of the upper
    // subbands further down relies on.
    const int bound = h.mode == 1 ? std::min((h.mode_ext + 1) * 4, sblimit) : sblimit;

    const size_t start = 4 + (h.crc ? 2 : 0);
    bit_reader br(data + start, len - start);
    int alloc[2][32] = {};
    int scfsi_bits[2][32] = {};
    for (int sb = 0; sb < sblimit; ++sb) {
        if (sb < bound) {
            for (int c = 0; c < nch; ++c) alloc[c][sb] = static_cast<int>(br.get(a.nbal[sb]));
        } else {
            // Shared subbands have one allocation for both channels, but selectors and scale
            // factors are still sent for each channel.
            alloc[0][sb] = alloc[1][sb] = static_cast<int>(br.get(a.nbal[sb]));
        }
    }
    for (int sb = 0; sb < sblimit; ++sb)
        for (int c = 0; c < nch; ++c)
            if (alloc[c][sb]) scfsi_bits[c][sb] = static_cast<int>(br.get(2));

    // The checksum covers the header's last two bytes, the allocations and the selectors, so it
    // has to be taken here, while br.pos() still marks their end. Failing now leaves subbands and
    // the filter history untouched, and decode can put silence in the frame's place.
    if (h.crc) {
        uint16_t crc = crc16_bits(data, 16, 16, 0xFFFF);
        crc = crc16_bits(data + start, 0, br.pos(), crc);
        if (crc != ((data[4] << 8) | data[5])) return false;
    }

    float scale[2][32][3] = {};
    for (int sb = 0; sb < sblimit; ++sb) {
        for (int c = 0; c < nch; ++c) {
            if (!alloc[c][sb]) continue;
            int s[3];
            // The selector says how many of the three scale factors are sent, one for each third
            // of the frame: 0 sends three, 1 shares the first between parts 0 and 1, 2 sends one
            // for all, and 3 shares the second between parts 1 and 2.
            switch (scfsi_bits[c][sb]) {
            case 0:
                s[0] = static_cast<int>(br.get(6));
                s[1] = static_cast<int>(br.get(6));
                s[2] = static_cast<int>(br.get(6));
                break;
            case 1:
                s[0] = s[1] = static_cast<int>(br.get(6));
                s[2] = static_cast<int>(br.get(6));
                break;
            case 2:
                s[0] = s[1] = s[2] = static_cast<int>(br.get(6));
                break;
            default:
                s[0] = static_cast<int>(br.get(6));
                s[1] = s[2] = static_cast<int>(br.get(6));
                break;
            }
            for (int p = 0; p < 3; ++p) scale[c][sb][p] = t.layer2_scale[s[p]];
        }
    }

    // How each coded subband's samples are read, worked out once per frame.
    struct sample_coding {
        int levels = 0;
        int bits = 0;
        const uint8_t (*groups)[3] = nullptr;  // three samples in one code word
        float inv = 0;
    };
    sample_coding coding[2][32];
    for (int sb = 0; sb < sblimit; ++sb) {
        for (int c = 0; c < nch; ++c) {
            if (!alloc[c][sb]) continue;
            sample_coding& sc = coding[c][sb];
            sc.levels = a.levels[sb][alloc[c][sb]];
            sc.inv = 1.0f / static_cast<float>(sc.levels);
            switch (sc.levels) {
            // Three samples of 3 levels have 27 combinations, which fit in 5 bits; 5 levels give
            // 125 in 7 bits and 9 levels give 729 in 10 bits. One code word per triple is shorter
            // than three separate ones.
            case 3: sc.bits = 5; sc.groups = t.layer2_group3; break;
            case 5: sc.bits = 7; sc.groups = t.layer2_group5; break;
            case 9: sc.bits = 10; sc.groups = t.layer2_group9; break;
            // Finds the smallest width with 2^bits of at least levels + 1: 7 levels take 3 bits
            // and 65535 take 16.
            default:
                while ((1 << sc.bits) < sc.levels + 1) ++sc.bits;
                break;
            }
        }
    }

    // Twelve rounds of three samples per subband fill the 36 slots.
    for (int gr = 0; gr < 12; ++gr) {
        for (int sb = 0; sb < 32; ++sb) {
            const int channels_coded = sb < bound ? nch : 1;
            for (int c = 0; c < channels_coded; ++c) {
                const int al = sb < sblimit ? alloc[c][sb] : 0;
                if (!al) {
                    // subbands still holds the previous frame, so uncoded subbands must be
                    // cleared. Those from sblimit upwards lie above bound too, so a single pass
                    // clears them for both channels.
                    for (int cc = c; cc < (sb < bound ? c + 1 : nch); ++cc)
                        for (int k = 0; k < 3; ++k) subbands[cc][gr * 3 + k][sb] = 0.0f;
                    continue;
                }
                const sample_coding& code = coding[c][sb];
                const int levels = code.levels;
                int v[3];
                if (code.groups) {
                    const uint8_t* g = code.groups[br.get(code.bits)];
                    v[0] = g[0];
                    v[1] = g[1];
                    v[2] = g[2];
                } else {
                    // Three samples of at most 16 bits: one 57-bit window.
                    const uint64_t w = br.peek57();
                    const int bits = code.bits;
                    v[0] = static_cast<int>(w >> (64 - bits));
                    v[1] = static_cast<int>((w << bits) >> (64 - bits));
                    v[2] = static_cast<int>((w << (2 * bits)) >> (64 - bits));
                    br.skip(static_cast<size_t>(3 * bits));
                }
                const int last = sb < bound ? c : nch - 1;
                for (int cc = c; cc <= last; ++cc) {
                    // Each scale factor serves four rounds: rounds 0 to 3 use part 0, 4 to 7 part
                    // 1 and 8 to 11 part 2. A shared subband still gets each channel's own factor.
                    const float sc = scale[cc][sb][gr >> 2];
                    for (int k = 0; k < 3; ++k) {
                        // An ungrouped code of all ones lies one above the top level and is pulled
                        // down to it. With 7 levels, 0 becomes -6/7, 3 becomes 0 and 6 becomes
                        // 6/7, before scaling.
                        const int q = std::min(v[k], levels - 1);
                        subbands[cc][gr * 3 + k][sb] = static_cast<float>(2 * q - levels + 1) * code.inv * sc;
                    }
                }
            }
        }
    }
    run_synthesis(nch, 36, out);
    return true;
}

// ---------------------------------------------------------------- layer III

void mpeg_frame_decoder::state::read_scalefactors_mpeg1(bit_reader& br, const granule& g, int c, int gi) {
    static constexpr int kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                         {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};
    // scalefac_compress picks two field widths, slen1 for the lower bands and slen2 for the upper
    // ones; 9 gives 2 and 2, and 15 gives 4 and 3.
    const int slen1 = kSlen[0][g.scalefac_compress];
    const int slen2 = kSlen[1][g.scalefac_compress];
    if (g.window_switching && g.block_type == 2) {
        int sfb = 0;
        // Mixed blocks send 8 long bands, then go on with short band 3, as the long bands take the
        // place of the first three short ones.
        if (g.mixed) {
            for (; sfb < 8; ++sfb) sf_long[c][sfb] = static_cast<int>(br.get(slen1));
            sfb = 3;
        }
        for (; sfb < 6; ++sfb)
            for (int w = 0; w < 3; ++w) sf_short[c][sfb][w] = static_cast<int>(br.get(slen1));
        for (; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w) sf_short[c][sfb][w] = static_cast<int>(br.get(slen2));
        // The last short band has no scalefactor in the stream, so a value from an earlier block
        // must not linger here.
        for (int w = 0; w < 3; ++w) sf_short[c][12][w] = 0;
        return;
    }
    static constexpr int kGroups[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        // The first granule always reads its values; only the second may skip groups. The
        // selector's top bit stands for group 0, so a value of 8 keeps bands 0 to 5.
        if (gi == 1 && (scfsi[c] & (8 >> group))) continue;  // kept from the first granule
        const int bits = group < 2 ? slen1 : slen2;
        for (int sfb = kGroups[group]; sfb < kGroups[group + 1]; ++sfb)
            sf_long[c][sfb] = static_cast<int>(br.get(bits));
    }
    sf_long[c][21] = 0;
}

// Low sampling frequency streams pack four field widths into one 9-bit number. This unpacks them,
// reads all values in stream order into a flat list and then spreads that list over long and short
// bands. is_right marks the right channel of an intensity frame, which uses other packing cases
// and whose values serve as positions.
void mpeg_frame_decoder::state::read_scalefactors_lsf(bit_reader& br, granule& g, int c, bool is_right) {
    int slen[4] = {};
    int tindex;
    int sfc = g.scalefac_compress;
    // These streams send no preflag bit; it follows from the packing case below.
    g.preflag = 0;
    if (!is_right) {
        if (sfc < 400) {
            // For 230, the upper part 14 gives widths 2 and 4, and the lower part 6 gives 1 and 2.
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            tindex = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            tindex = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            g.preflag = 1;
            tindex = 2;
        }
    } else {
        // The lowest bit is not part of the widths: stereo uses it to choose the intensity scale.
        sfc >>= 1;
        if (sfc < 180) {
            slen[0] = sfc / 36;
            slen[1] = (sfc % 36) / 6;
            slen[2] = (sfc % 36) % 6;
            tindex = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc & 63) >> 4;
            slen[1] = (sfc & 15) >> 2;
            slen[2] = sfc & 3;
            tindex = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            tindex = 5;
        }
    }
    const bool short_blocks = g.window_switching && g.block_type == 2;
    const int bindex = short_blocks ? (g.mixed ? 2 : 1) : 0;
    int values[40] = {};
    int maxes[40] = {};
    int n = 0;
    for (int part = 0; part < 4; ++part) {
        const int count = kLsfPartitions[tindex][bindex][part];
        for (int i = 0; i < count && n < 40; ++i, ++n) {
            values[n] = static_cast<int>(br.get(slen[part]));
            // The highest value a field can hold, such as 7 for 3 bits, kept next to the value
            // because widths differ between parts.
            maxes[n] = (1 << slen[part]) - 1;
        }
    }
    if (!short_blocks) {
        for (int sfb = 0; sfb < 21; ++sfb) {
            sf_long[c][sfb] = values[sfb];
            if (is_right) is_max_long[sfb] = maxes[sfb];
        }
        sf_long[c][21] = 0;
        if (is_right) is_max_long[21] = maxes[20];
        return;
    }
    int j = 0;
    if (g.mixed) {
        for (int sfb = 0; sfb < 6; ++sfb, ++j) {
            sf_long[c][sfb] = values[j];
            if (is_right) is_max_long[sfb] = maxes[j];
        }
    }
    for (int sfb = g.mixed ? 3 : 0; sfb < 12; ++sfb) {
        for (int w = 0; w < 3; ++w, ++j) sf_short[c][sfb][w] = values[j];
        // Window counts in each part are multiples of three, so a band's three windows share one
        // width and the last one's maximum holds for all.
        if (is_right) is_max_short[sfb] = maxes[j - 1];
    }
    for (int w = 0; w < 3; ++w) sf_short[c][12][w] = 0;
    if (is_right) is_max_short[12] = is_max_short[11];
}

// Decodes one channel's 576 lines into xq: first pairs of larger values in three regions with a
// table each, then quads of values 0 or ±1, then zeros. end is the bit position just after the
// granule's data. Reading may overshoot it in the pair regions, which is why layer3 sets the
// position afterwards.
void mpeg_frame_decoder::state::huffman(bit_reader& br, const granule& g, const mpeg_header& h, size_t end,
                                        int c) {
    const mpeg::band_table& bands = t.bands[h.sample_rate_index];
    // big_values counts pairs and its 9 bits reach 511, or 1022 lines, so it is cut to the size of
    // the array.
    const int bv_end = std::min(g.big_values * 2, 576);
    int region1, region2;
    if (g.window_switching) {
        // Region 0 holds the first 8 long bands, or 3 short bands of pure short blocks.
        region1 = (g.block_type == 2 && !g.mixed) ? 3 * bands.short_bounds[3] : bands.long_bounds[8];
        region2 = 576;
    } else {
        // Counts are stored less one: region0_count 5 makes the first region end where long band 6
        // begins. Sums past the last band are cut to 22, the index of the final bound.
        region1 = bands.long_bounds[std::min(g.region0_count + 1, 22)];
        region2 = bands.long_bounds[std::min(g.region0_count + g.region1_count + 2, 22)];
    }
    region1 = std::min(region1, bv_end);
    // The limits must not fall, as the loop below carries one index through all three regions.
    region2 = std::max(std::min(region2, bv_end), region1);

    int i = 0;
    const int limits[3] = {region1, region2, bv_end};
    for (int r = 0; r < 3; ++r) {
        const mpeg::huff_table& ht = t.pairs[g.table_select[r]];
        const int limit = limits[r];
        // A table without slots takes no bits from the stream: the whole region is zero.
        if (!ht.slots) {
            for (; i < limit; ++i) xq[i] = 0.0f;
            continue;
        }
        const float* p43 = t.pow43;
        const int linbits = ht.linbits;
        if (!linbits) {
            // Code and both sign bits fit in one 32-bit window. The signs go
            // straight into the float's sign bit, without a branch: they are
            // as random as the music.
            for (; i < limit; i += 2) {
                const uint32_t w = br.peek32();
                int used = 0;
                const int v = huff_lookup(w, ht, &used);
                const uint32_t x = static_cast<uint32_t>(v) >> 4;
                const uint32_t y = static_cast<uint32_t>(v) & 15;
                const uint32_t has_x = x != 0;
                // Zero has no sign bit. 0u - has_x is all ones for a non-zero value and 0
                // otherwise, so the mask drops a bit that belongs to the next field, and used
                // moves on only when there was a sign.
                const uint32_t sign_x = ((w << used) & 0x80000000u) & (0u - has_x);
                used += static_cast<int>(has_x);
                const uint32_t has_y = y != 0;
                const uint32_t sign_y = ((w << used) & 0x80000000u) & (0u - has_y);
                used += static_cast<int>(has_y);
                br.skip(static_cast<size_t>(used));
                xq[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(p43[x]) | sign_x);
                xq[i + 1] = std::bit_cast<float>(std::bit_cast<uint32_t>(p43[y]) | sign_y);
            }
            continue;
        }
        // Code (at most 19 bits), two escapes of at most 13 bits and two
        // signs: 47 bits, within one 57-bit window.
        const uint64_t escape_mask = (uint64_t{1} << linbits) - 1;
        for (; i < limit; i += 2) {
            const uint64_t w = br.peek57();
            int used = 0;
            const int v = huff_lookup(static_cast<uint32_t>(w >> 32), ht, &used);
            uint32_t x = static_cast<uint32_t>(v) >> 4;
            uint32_t y = static_cast<uint32_t>(v) & 15;
            // 15 means that linbits more bits follow, to be added: 15 with extra bits worth 10 is
            // 25. The stream order is code, x extension, x sign, y extension, y sign, so the steps
            // can't be swapped.
            if (x == 15) {
                x += static_cast<uint32_t>((w >> (64 - linbits - used)) & escape_mask);
                used += linbits;
            }
            const uint32_t has_x = x != 0;
            const uint32_t sign_x = static_cast<uint32_t>((w << used) >> 32) & 0x80000000u & (0u - has_x);
            used += static_cast<int>(has_x);
            if (y == 15) {
                y += static_cast<uint32_t>((w >> (64 - linbits - used)) & escape_mask);
                used += linbits;
            }
            const uint32_t has_y = y != 0;
            const uint32_t sign_y = static_cast<uint32_t>((w << used) >> 32) & 0x80000000u & (0u - has_y);
            used += static_cast<int>(has_y);
            br.skip(static_cast<size_t>(used));
            // x and y are at most 15 + 2^13 - 1 = 8206, the table's last entry.
            xq[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(p43[x]) | sign_x);
            xq[i + 1] = std::bit_cast<float>(std::bit_cast<uint32_t>(p43[y]) | sign_y);
        }
    }
    const mpeg::huff_table& qt = t.quads[g.count1_table];
    // A quad needs four free lines, so 572 is the last start. The pairs may already have used up
    // all bits, and then no quad is read.
    while (i <= 572 && br.pos() < end) {
        // A code of at most 6 bits and four signs: one 32-bit window.
        const uint32_t w = br.peek32();
        int used = 0;
        const int v = huff_lookup(w, qt, &used);
        float q[4];
        for (int k = 0; k < 4; ++k) {
            const uint32_t has = (static_cast<uint32_t>(v) >> (3 - k)) & 1;
            const uint32_t sign = ((w << used) & 0x80000000u) & (0u - has);
            used += static_cast<int>(has);
            q[k] = std::bit_cast<float>((has ? 0x3F800000u : 0u) | sign);
        }
        br.skip(static_cast<size_t>(used));
        if (br.pos() > end) break;  // the last quad ran past the granule's bits: not part of it
        for (int k = 0; k < 4; ++k) xq[i + k] = q[k];
        i += 4;
    }
    // Must be set before the zero fill moves i.
    nonzero[c] = i;
    for (; i < 576; ++i) xq[i] = 0.0f;
}

void mpeg_frame_decoder::state::requantise(const granule& g, const mpeg_header& h, int c) {
    const mpeg::band_table& bands = t.bands[h.sample_rate_index];
    float* x = xr[c];
    const int nz = nonzero[c];
    // Gains are counted in quarter powers of two, so one scalefactor step is worth 2 or 4 of them,
    // a factor of 2^0.5 or 2.
    const int shift = g.scalefac_scale ? 4 : 2;
    // The 400 moves negative exponents into the table's index range: a global_gain of 210 with no
    // scalefactors looks up entry 400.
    const int base = g.global_gain - 210 + 400;
    auto gain = [&](int q) { return t.pow2q[std::clamp(q, 0, 511)]; };

    const bool short_blocks = g.window_switching && g.block_type == 2;
    int long_end = 22;
    // Where the long part of a mixed block ends, in long bands; the short bands then take over
    // from band 3.
    if (short_blocks) long_end = g.mixed ? (h.lsf() ? 6 : 8) : 0;

    int i = 0;
    for (int sfb = 0; sfb < long_end && i < 576; ++sfb) {
        const int end = bands.long_bounds[sfb + 1];
        const int sf = sf_long[c][sfb] + (g.preflag ? mpeg::kPretab[sfb] : 0);
        const float m = gain(base - sf * shift);
        // From nz on xq holds only zeros, so the multiplications can be skipped. x must still be
        // written, as it holds the last granule's lines.
        if (i >= nz) {
            for (; i < end; ++i) x[i] = 0.0f;
            continue;
        }
        for (; i < end; ++i) x[i] = xq[i] * m;
    }
    if (!short_blocks) return;

    // Short bands: requantise into (band, line, window) order for the IMDCT.
    for (int sfb = g.mixed ? 3 : 0; sfb < 13; ++sfb) {
        const int start = bands.short_bounds[sfb];
        const int width = bands.short_bounds[sfb + 1] - start;
        for (int w = 0; w < 3; ++w) {
            // One subblock_gain step is 8 quarter powers, a division by 4.
            const float m = gain(base - 8 * g.subblock_gain[w] - sf_short[c][sfb][w] * shift);
            const int src = 3 * start + w * width;
            for (int j = 0; j < width; ++j) x[3 * start + 3 * j + w] = xq[src + j] * m;
        }
    }
    // Reordering may move values up to the end of the band holding the last one.
    if (nz > 0) {
        for (int sfb = 0; sfb < 13; ++sfb) {
            if (3 * bands.short_bounds[sfb + 1] >= nz) {
                nonzero[c] = std::max(nz, 3 * bands.short_bounds[sfb + 1]);
                break;
            }
        }
    }
}

// Turns the pair in xr into left and right in place. It needs both channels requantised first, and
// for intensity also the right channel's scalefactors, which then hold positions instead of gains.
void mpeg_frame_decoder::state::stereo(const granule& g1, const mpeg_header& h) {
    const mpeg::band_table& bands = t.bands[h.sample_rate_index];
    float* l = xr[0];
    float* r = xr[1];
    const bool ms = (h.mode_ext & 2) != 0;
    const bool intensity = (h.mode_ext & 1) != 0;
    // After mixing, either channel may be non-zero wherever one of them was, so both take the
    // larger bound.
    const int top = std::max(nonzero[0], nonzero[1]);

    auto ms_range = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const float m = l[i];
            const float s = r[i];
            l[i] = (m + s) * kInvSqrt2;
            r[i] = (m - s) * kInvSqrt2;
        }
    };
    if (!intensity) {
        if (ms) ms_range(0, top);
        nonzero[0] = nonzero[1] = top;
        return;
    }

    // Intensity stereo: bands above the right channel's last non-zero value
    // carry only the left signal and a position.
    const bool lsf = h.lsf();
    const int scale = g1.scalefac_compress & 1;
    // Handles one band, or one window of a band with stride 3. A legal position splits the left
    // signal between both channels by two factors; an illegal one leaves the band as plain stereo,
    // or as mid/side when that is switched on.
    auto apply = [&](int from, int to, int pos, bool legal, int stride) {
        if (!legal) {
            if (ms)
                for (int i = from; i < to; i += stride) {
                    const float m = l[i];
                    const float s = r[i];
                    l[i] = (m + s) * kInvSqrt2;
                    r[i] = (m - s) * kInvSqrt2;
                }
            return;
        }
        float kl, kr;
        if (lsf) {
            kl = t.is_lsf[scale][pos & 31][0];
            kr = t.is_lsf[scale][pos & 31][1];
        } else {
            kl = t.is_ratio[pos][0];
            kr = t.is_ratio[pos][1];
        }
        for (int i = from; i < to; i += stride) {
            const float v = l[i];
            l[i] = v * kl;
            r[i] = v * kr;
        }
    };
    auto legal_long = [&](int sfb, int* pos) {
        // The last band has no scalefactor of its own and borrows the position of the band below.
        const int src = sfb == 21 ? 20 : sfb;
        *pos = sf_long[1][src];
        // In MPEG-1 streams positions run from 0 to 6 and 7 means none; in low sampling frequency
        // streams the field's largest value means none.
        return lsf ? *pos != is_max_long[src] : *pos < 7;
    };
    auto legal_short = [&](int sfb, int w, int* pos) {
        const int src = sfb == 12 ? 11 : sfb;
        *pos = sf_short[1][src][w];
        return lsf ? *pos != is_max_short[src] : *pos < 7;
    };

    const bool short_blocks = g1.window_switching && g1.block_type == 2;
    if (!short_blocks) {
        int last = -1;
        for (int i = nonzero[1] - 1; i >= 0; --i)
            if (r[i] != 0.0f) {
                last = i;
                break;
            }
        // Finds the first band wholly above the right channel's last non-zero line. With bounds 0,
        // 4, 8 and last 5, the loop stops at band 1, which holds the line, and the step after it
        // gives 2. A silent right channel leaves last at -1, and intensity starts at band 0.
        int first_is = 0;
        while (first_is < 22 && bands.long_bounds[first_is + 1] <= last) ++first_is;
        if (last >= 0) ++first_is;
        if (ms) ms_range(0, std::min(bands.long_bounds[first_is], 576));
        for (int sfb = first_is; sfb < 22; ++sfb) {
            int pos;
            const bool ok = legal_long(sfb, &pos);
            apply(bands.long_bounds[sfb], bands.long_bounds[sfb + 1], pos, ok, 1);
        }
        nonzero[0] = nonzero[1] = 576;
        return;
    }

    // Short (or mixed) blocks: each window finds its own start band.
    const int short_from = g1.mixed ? 3 : 0;
    int max_sfb_any = -1;
    for (int w = 0; w < 3; ++w) {
        int last_sfb = short_from - 1;
        for (int sfb = 12; sfb >= short_from; --sfb) {
            const int start = bands.short_bounds[sfb];
            const int width = bands.short_bounds[sfb + 1] - start;
            bool nz = false;
            // The lines are already in interleaved order, hence the stride of 3 and the offset w.
            for (int j = 0; j < width && !nz; ++j) nz = r[3 * start + 3 * j + w] != 0.0f;
            if (nz) {
                last_sfb = sfb;
                break;
            }
        }
        max_sfb_any = std::max(max_sfb_any, last_sfb);
        for (int sfb = short_from; sfb < 13; ++sfb) {
            const int start = bands.short_bounds[sfb];
            const int end = bands.short_bounds[sfb + 1];
            if (sfb <= last_sfb) {
                // Passing an illegal position makes apply do plain mid/side on just this window.
                if (ms) apply(3 * start + w, 3 * end, 0, false, 3);
                continue;
            }
            int pos;
            const bool ok = legal_short(sfb, w, &pos);
            apply(3 * start + w, 3 * end, pos, ok, 3);
        }
    }
    if (g1.mixed) {
        const int long_end = lsf ? 6 : 8;
        const int long_top = bands.long_bounds[long_end];
        // If some window has right-channel content in its short bands, the long bands below are
        // ordinary stereo. Only when all three windows are empty there does the intensity search
        // go on into the long part.
        if (max_sfb_any >= short_from) {
            if (ms) ms_range(0, long_top);
        } else {
            int last = -1;
            for (int i = long_top - 1; i >= 0; --i)
                if (r[i] != 0.0f) {
                    last = i;
                    break;
                }
            int first_is = 0;
            while (first_is < long_end && bands.long_bounds[first_is + 1] <= last) ++first_is;
            if (last >= 0) ++first_is;
            if (ms) ms_range(0, bands.long_bounds[first_is]);
            for (int sfb = first_is; sfb < long_end; ++sfb) {
                int pos;
                const bool ok = legal_long(sfb, &pos);
                apply(bands.long_bounds[sfb], bands.long_bounds[sfb + 1], pos, ok, 1);
            }
        }
    }
    // Intensity can write to the right channel up to the last line, so the bounds are opened
    // fully.
    nonzero[0] = nonzero[1] = 576;
}

// Undoes part of the aliasing between neighbouring subbands by mixing eight line pairs mirrored
// about each border. It runs after stereo and before hybrid, on each channel by itself.
void mpeg_frame_decoder::state::antialias(const granule& g, int c) {
    int limit;
    if (g.window_switching && g.block_type == 2) {
        // Pure short blocks take no alias reduction; mixed ones only at the border between their
        // two long subbands.
        if (!g.mixed) return;
        limit = 1;
    } else {
        // With 20 lines in use this gives 2: the border above the last used subband counts too,
        // since values leak across it.
        limit = std::min(31, (nonzero[c] + 17) / 18);
    }
    float* x = xr[c];
    for (int sb = 1; sb <= limit; ++sb) {
        float* lo = x + 18 * sb - 1;
        float* hi = x + 18 * sb;
        for (int i = 0; i < 8; ++i) {
            // Both values are saved first, because each result needs the old value of the other.
            const float a = lo[-i];
            const float b = hi[i];
            lo[-i] = a * t.antialias_cs[i] - b * t.antialias_ca[i];
            hi[i] = b * t.antialias_cs[i] + a * t.antialias_ca[i];
        }
    }
    // Covers the subband that was just leaked into: for 20 lines and limit 2 the bound becomes 54,
    // and hybrid handles three subbands.
    nonzero[c] = std::max(nonzero[c], std::min(576, 18 * (limit + 1)));
}

// in holds 18 lines with the three windows interleaved; prev is the subband's overlap, read and
// then replaced; res gets 18 time samples.
void mpeg_frame_decoder::state::imdct_short(const float* in, float* prev, float* res) {
    alignas(32) float z[36] = {};
    for (int w = 0; w < 3; ++w) {
        float f[6] = {};
        for (int j = 0; j < 6; ++j) {
            const float v = in[3 * j + w];
            for (int r = 0; r < 6; ++r) f[r] += t.imdct_short[j][r] * v;
        }
        float y[12];
        // Six sums are enough for twelve outputs: the first half of the output is odd about its
        // middle and the second half even, so y[5] is -y[0] and y[11] equals y[6].
        for (int i = 0; i < 3; ++i) {
            y[i] = f[i];
            y[5 - i] = -f[i];
            y[6 + i] = f[3 + i];
            y[11 - i] = f[3 + i];
        }
        // The windows start at 6, 12 and 18 and each overlaps the next by half, so places 0 to 5
        // and 30 to 35 stay zero.
        for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * t.window_short[i];
    }
    for (int i = 0; i < 18; ++i) {
        res[i] = z[i] + prev[i];
        prev[i] = z[18 + i];
    }
}

// Turns one granule's lines into 18 time samples for each of the 32 subbands. It has to run for
// each granule, silent ones included, because it also moves the overlap on.
void mpeg_frame_decoder::state::hybrid(const granule& g, int c, int gi) {
    channel& chs = ch[c];
    const float* x = xr[c];
    const int active = (nonzero[c] + 17) / 18;
    for (int sb = 0; sb < 32; ++sb) {
        float* prev = chs.overlap[sb];
        float res[18];
        // With no input the transform would be all zero: the output is just the stored overlap,
        // which is then used up.
        if (sb >= active) {
            for (int i = 0; i < 18; ++i) res[i] = prev[i];
            std::memset(prev, 0, sizeof(chs.overlap[sb]));
        } else {
            // The two lowest subbands of a mixed block use the normal long window, whatever the
            // block type says.
            const int type = g.window_switching ? ((g.mixed && sb < 2) ? 0 : g.block_type) : 0;
            const float* in = x + 18 * sb;
            if (type != 2) k.imdct_long(in, &t.imdct_windowed[type][0][0], prev, res);
            else imdct_short(in, prev, res);
        }
        // Odd subbands come out of the filter bank with their spectrum reversed; negating every
        // second sample turns it back before synthesis.
        if (sb & 1)
            for (int i = 1; i < 18; i += 2) res[i] = -res[i];
        for (int i = 0; i < 18; ++i) subbands[c][gi * 18 + i][sb] = res[i];
    }
}

// Parses the side information for all granules, joins the frame's main data to the reservoir, then
// decodes granule by granule. False means that the frame is too short for its side information; a
// failed checksum or missing earlier data gives filtered silence and true.
bool mpeg_frame_decoder::state::layer3(const mpeg_header& h, const uint8_t* data, size_t len, float* out) {
    const int nch = h.channels;
    const int ngr = h.lsf() ? 1 : 2;
    const size_t side_start = 4 + (h.crc ? 2 : 0);
    const size_t side_bytes = static_cast<size_t>(h.side_info_bytes());
    const size_t main_start = side_start + side_bytes;
    const size_t frame_len = std::min(len, static_cast<size_t>(h.frame_bytes));
    // Too short to hold its side information: nothing to decode.
    if (frame_len < main_start) return false;
    bool damaged = false;

    bit_reader side(data + side_start, side_bytes);
    const int main_data_begin = static_cast<int>(side.get(h.lsf() ? 8 : 9));
    // Skips private bits, whose number depends on the stream kind and channel count; being off by
    // one here would shift all fields that follow.
    side.get(h.lsf() ? (nch == 1 ? 1 : 2) : (nch == 1 ? 5 : 3));
    if (!h.lsf())
        for (int c = 0; c < nch; ++c) scfsi[c] = static_cast<int>(side.get(4));
    for (int gi = 0; gi < ngr; ++gi) {
        for (int c = 0; c < nch; ++c) {
            granule& g = gr[gi][c];
            g = granule{};
            g.part2_3_length = static_cast<int>(side.get(12));
            g.big_values = static_cast<int>(side.get(9));
            g.global_gain = static_cast<int>(side.get(8));
            g.scalefac_compress = static_cast<int>(side.get(h.lsf() ? 9 : 4));
            g.window_switching = static_cast<int>(side.get(1));
            if (g.window_switching) {
                // With window switching only two tables are sent and no region counts: huffman
                // uses fixed region borders then, and the third region stays empty.
                g.block_type = static_cast<int>(side.get(2));
                g.mixed = static_cast<int>(side.get(1));
                for (int r = 0; r < 2; ++r) g.table_select[r] = static_cast<int>(side.get(5));
                for (int w = 0; w < 3; ++w) g.subblock_gain[w] = static_cast<int>(side.get(3));
                // Block type 0 with window switching is reserved; treat it as long.
                if (g.block_type == 0) g.window_switching = 0;
            } else {
                for (int r = 0; r < 3; ++r) g.table_select[r] = static_cast<int>(side.get(5));
                g.region0_count = static_cast<int>(side.get(4));
                g.region1_count = static_cast<int>(side.get(3));
            }
            if (!h.lsf()) g.preflag = static_cast<int>(side.get(1));
            g.scalefac_scale = static_cast<int>(side.get(1));
            g.count1_table = static_cast<int>(side.get(1));
        }
    }
    if (h.crc) {
        uint16_t crc = crc16_bits(data, 16, 16, 0xFFFF);
        crc = crc16_bits(data + side_start, 0, side_bytes * 8, crc);
        damaged = crc != ((data[4] << 8) | data[5]);
    }

    // Keep what later frames may point back to, then append this frame's bytes.
    const int own = damaged ? 0 : static_cast<int>(frame_len - main_start);
    // main_data_begin has at most 9 bits, so no frame can point back further than 511 bytes.
    const int keep = std::min(res_len, 511);
    if (res_len > keep) std::memmove(reservoir, reservoir + res_len - keep, static_cast<size_t>(keep));
    res_len = keep;
    // The frame needs bytes that are not there, as happens when decoding starts in the middle of a
    // stream. Its own bytes are still stored below, so that later frames can point back to them.
    if (main_data_begin > res_len) damaged = true;
    const int main_at = res_len - main_data_begin;
    const int take = std::min(own, kReservoir - res_len);
    std::memcpy(reservoir + res_len, data + main_start, static_cast<size_t>(std::max(take, 0)));
    res_len += std::max(take, 0);
    // Gives the stored data a defined tail of zeros.
    std::memset(reservoir + res_len, 0, 16);

    const int slots = 18 * ngr;
    if (damaged) {
        std::memset(subbands, 0, sizeof(subbands));
        // Let the filter bank ring out as it would on silence.
        for (int gi = 0; gi < ngr; ++gi)
            for (int c = 0; c < nch; ++c) {
                // With nonzero at 0, hybrid sends out the stored overlap in the first granule and
                // zeros after that, so the sound fades instead of stopping with a click.
                nonzero[c] = 0;
                granule g{};
                hybrid(g, c, gi);
            }
        run_synthesis(nch, slots, out);
        return true;
    }

    bit_reader br(reservoir + main_at, static_cast<size_t>(res_len - main_at));
    // Both channels must be finished up to requantise before stereo can combine them. xq is
    // shared, so each channel is requantised before the next one's huffman call overwrites it.
    for (int gi = 0; gi < ngr; ++gi) {
        for (int c = 0; c < nch; ++c) {
            granule& g = gr[gi][c];
            const size_t begin = br.pos();
            // part2_3_length counts scalefactor and Huffman bits together, so the end is measured
            // from before the scalefactors.
            const size_t end = begin + static_cast<size_t>(g.part2_3_length);
            if (h.lsf()) read_scalefactors_lsf(br, g, c, c == 1 && h.mode == 1 && (h.mode_ext & 1));
            else read_scalefactors_mpeg1(br, g, c, gi);
            huffman(br, g, h, end, c);
            // The next channel starts exactly here, whether huffman stopped early or read too far.
            br.set_pos(end);
            requantise(g, h, c);
        }
        if (nch == 2 && h.mode == 1 && h.mode_ext) stereo(gr[gi][1], h);
        for (int c = 0; c < nch; ++c) {
            antialias(gr[gi][c], c);
            hybrid(gr[gi][c], c, gi);
        }
    }
    run_synthesis(nch, slots, out);
    return true;
}

// ---------------------------------------------------------------- frame

mpeg_frame_decoder::mpeg_frame_decoder() : s_(std::make_unique<state>()) {}
mpeg_frame_decoder::~mpeg_frame_decoder() = default;

// Drops the reservoir, the overlap and the synthesis history, so that the next frame is decoded as
// if it were the first. The layer lock is kept: a frame of another layer is still refused
// afterwards.
void mpeg_frame_decoder::reset() {
    const int layer = first_layer_;
    s_ = std::make_unique<state>();
    first_layer_ = layer;
}

// Decodes the frame that starts at data. On success count is the total over all channels, so 1152
// samples in stereo give 2304; on failure it is 0. capacity is counted in floats, not bytes or
// frames.
bool mpeg_frame_decoder::decode(const uint8_t* data, size_t len, float* out, int capacity, int* count) {
    *count = 0;
    if (len < 4 || !parse_mpeg_header(data, &header_)) return false;
    const mpeg_header& h = header_;
    if (h.layer == 1) return false;
    // The first layer II or III header fixes the layer for good. Later headers of the other layer
    // are refused, as chance matches in damaged data would be.
    if (first_layer_ == 0) first_layer_ = h.layer;
    if (h.layer != first_layer_) return false;
    const int n = h.samples * h.channels;
    if (capacity < n) return false;
    if (len < static_cast<size_t>(h.frame_bytes)) {
        // A cut frame: layer II needs all of it; layer III keeps time with silence.
        if (h.layer == 2) return false;
    }
    bool ok;
    if (h.layer == 2) {
        ok = s_->layer2(h, data, len, out);
        if (!ok) {
            // CRC mismatch: the frame is lost, its time is not.
            std::memset(s_->subbands, 0, sizeof(s_->subbands));
            // Silence runs through the synthesis, so the history moves on by 36 slots as in a good
            // frame.
            s_->run_synthesis(h.channels, 36, out);
            ok = true;
        }
    } else {
        ok = s_->layer3(h, data, len, out);
    }
    if (ok) *count = n;
    return ok;
}

}  // namespace engine
