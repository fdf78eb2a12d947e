/*
 * Builds MPEG audio streams in memory from a handful of options and a seed. For each frame it
 * draws scale factors and spectral values for every granule and channel, codes them into one bit
 * writer, writes the header and side information into a second, and joins the two at a fixed frame
 * size. No frame borrows bits from another. A single random generator serves all the draws, so
 * their order decides which bytes a seed gives.
 */
#include "tests/engine/mpeg_frame_builder.h"

#include <random>

namespace orvo_test {

namespace {

// Table 15 of the layer III Huffman codes (16 x 16, no linbits): enough for
// the small values written here.
#include "engine/decoders/mpeg_huffman_data.inc"

// Packs fields most significant bit first, the bit order of MPEG streams. put(5, 3) on an empty
// writer gives the byte 0xA0, whose five low bits stay zero until the next field fills them.
class bit_writer {
public:
    // Writes only the low `bits` bits of the value and drops higher ones silently, so the width
    // must be able to hold the value.
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if ((count_ & 7) == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ & 7));
            ++count_;
        }
    }
    size_t bits() const { return count_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// One channel's share of one granule, drawn first and coded later. `slens` runs parallel to
// `scalefactors`, and `values` must have an even length because its entries are coded in pairs.
struct channel_granule {
    int block = 0;  // 0 long, 1 short, 2 mixed
    int global_gain = 170;
    int scalefac_compress = 0;
    int subblock_gain[3] = {};
    int scalefac_scale = 0;
    std::vector<int> values;       // big-value lines in bitstream order
    std::vector<int> scalefactors; // in bitstream order
    std::vector<int> slens;        // bits of each scale factor
};

// Scale factor counts of MPEG-2 and MPEG-2.5 by table, block kind (long, short, mixed) and
// partition; each row adds up to 21, 36 or 33. The table read must agree with scalefac_compress.
constexpr uint8_t kLsfPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},   {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}}, {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

}  // namespace

std::vector<uint8_t> BuildLayer3Stream(const built_stream_options& options) {
    std::mt19937 rng(options.seed);
    // Adding, dropping or reordering a call changes everything drawn after it for the same seed.
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const bool lsf = options.version != 1;
    const int nch = options.mode == 3 ? 1 : 2;
    const int ngr = lsf ? 1 : 2;
    const bool intensity = options.mode == 1 && (options.mode_ext & 1);
    // 320 kbit/s at 44.1 kHz, or 160 kbit/s at 22.05 / 11.025 kHz.
    const uint8_t b1 = options.version == 1 ? 0xFB : options.version == 2 ? 0xF3 : 0xE3;
    // Rounded down, without padding: 144 * 320000 / 44100 = 1044, 72 * 160000 / 22050 = 522 and 72
    // * 160000 / 11025 = 1044.
    const int frame_bytes = options.version == 1 ? 1044 : options.version == 2 ? 522 : 1044;
    const int side_bytes = lsf ? (nch == 1 ? 9 : 17) : (nch == 1 ? 17 : 32);

    // At least one kind must be allowed, since each granule draws an index into this list.
    std::vector<int> allowed;
    if (options.long_blocks) allowed.push_back(0);
    if (options.short_blocks) allowed.push_back(1);
    if (options.mixed_blocks) allowed.push_back(2);

    std::vector<uint8_t> out;
    for (int f = 0; f < options.frames; ++f) {
        channel_granule cg[2][2];
        for (int gr = 0; gr < ngr; ++gr) {
            // Drawn once per granule, so both channels share the block kind and their lines
            // correspond in joint stereo.
            const int block = allowed[static_cast<size_t>(rnd(0, static_cast<int>(allowed.size()) - 1))];
            for (int ch = 0; ch < nch; ++ch) {
                channel_granule& g = cg[gr][ch];
                g.block = block;
                g.global_gain = rnd(165, 175);
                g.scalefac_scale = rnd(0, 1);
                for (int w = 0; w < 3; ++w) g.subblock_gain[w] = rnd(0, 1);
                const bool is_right = intensity && ch == 1;
                // The right channel of intensity stereo carries only a few low lines.
                const int pairs = is_right ? rnd(0, 30) : rnd(60, 140);
                // Magnitudes stop at 3, so the pair index used below is at most 3 * 16 + 3 = 51.
                for (int i = 0; i < 2 * pairs; ++i) g.values.push_back(rnd(0, 9) < 4 ? 0 : rnd(-3, 3));
                const int bindex = block == 0 ? 0 : block == 1 ? 1 : 2;
                if (!lsf) {
                    g.scalefac_compress = 15;  // 4 and 3 bits
                    int n1, n2;
                    // Long blocks have 11 + 10 bands, short ones 6 + 6 bands of three windows
                    // each. Mixed ones start with 8 long bands and 3 * 3 short ones, hence 17.
                    if (block == 0) {
                        n1 = 11;
                        n2 = 10;
                    } else if (block == 1) {
                        n1 = 18;
                        n2 = 18;
                    } else {
                        n1 = 17;
                        n2 = 18;
                    }
                    for (int i = 0; i < n1 + n2; ++i) {
                        // With intensity stereo the right channel's factors are positions, and in
                        // MPEG-1 a 7 marks a band that is not intensity coded, so both cases can
                        // occur.
                        g.scalefactors.push_back(is_right ? rnd(0, 7) : rnd(0, 3));
                        g.slens.push_back(i < n1 ? 4 : 3);
                    }
                } else if (is_right) {
                    // (sfc >> 1) = 129: 3 bits per factor; bit 0 is the intensity scale.
                    g.scalefac_compress = 258 + rnd(0, 1);
                    // The widths come from 129 / 36 = 3, then 21 / 6 = 3 and 21 % 6 = 3; the
                    // fourth partition of table 3 is empty.
                    for (int part = 0; part < 4; ++part)
                        for (int i = 0; i < kLsfPartitions[3][bindex][part]; ++i) {
                            g.scalefactors.push_back(rnd(0, 7));
                            g.slens.push_back(3);
                        }
                } else {
                    // 202 >> 4 is 12, giving 12 / 5 = 2 and 12 % 5 = 2 bits; 202 & 15 is 10,
                    // giving 10 >> 2 = 2 and 10 & 3 = 2.
                    g.scalefac_compress = 202;  // 2 bits per factor, table 0
                    for (int part = 0; part < 4; ++part)
                        for (int i = 0; i < kLsfPartitions[0][bindex][part]; ++i) {
                            g.scalefactors.push_back(rnd(0, 3));
                            g.slens.push_back(2);
                        }
                }
            }
        }

        // Main data first, so the side information can give each part's length.
        bit_writer main;
        int part_bits[2][2] = {};
        for (int gr = 0; gr < ngr; ++gr)
            for (int ch = 0; ch < nch; ++ch) {
                const channel_granule& g = cg[gr][ch];
                const size_t start = main.bits();
                for (size_t i = 0; i < g.scalefactors.size(); ++i)
                    main.put(static_cast<uint32_t>(g.scalefactors[i]), g.slens[i]);
                for (size_t i = 0; i < g.values.size(); i += 2) {
                    const int x = g.values[i];
                    const int y = g.values[i + 1];
                    const int ax = x < 0 ? -x : x;
                    const int ay = y < 0 ? -y : y;
                    // The pair (-2, 1) has index 33 and is followed by sign bits 1 and 0. A zero
                    // has no sign bit; writing one would shift all that follows.
                    const int idx = ax * 16 + ay;
                    main.put(kCodes15[idx], kBits15[idx]);
                    if (ax) main.put(x < 0, 1);
                    if (ay) main.put(y < 0, 1);
                }
                // Counts scale factors and pairs together and ends at the last pair, which leaves
                // a decoder no bits for count1 values.
                part_bits[gr][ch] = static_cast<int>(main.bits() - start);
            }

        bit_writer frame;
        frame.put(0xFF, 8);
        frame.put(b1, 8);
        frame.put((14u << 4) | 0u, 8);  // bit-rate index 14, first sample rate, no padding
        frame.put(static_cast<uint32_t>((options.mode << 6) | ((options.mode == 1 ? options.mode_ext : 0) << 4)), 8);
        // Zero says that the main data starts right after this frame's own side information.
        frame.put(0, lsf ? 8 : 9);                              // main_data_begin
        frame.put(0, lsf ? (nch == 1 ? 1 : 2) : (nch == 1 ? 5 : 3));  // private bits
        if (!lsf)
            for (int ch = 0; ch < nch; ++ch) frame.put(0, 4);  // no scale factors shared
        for (int gr = 0; gr < ngr; ++gr)
            for (int ch = 0; ch < nch; ++ch) {
                const channel_granule& g = cg[gr][ch];
                frame.put(static_cast<uint32_t>(part_bits[gr][ch]), 12);
                frame.put(static_cast<uint32_t>(g.values.size() / 2), 9);
                frame.put(static_cast<uint32_t>(g.global_gain), 8);
                frame.put(static_cast<uint32_t>(g.scalefac_compress), lsf ? 9 : 4);
                if (g.block == 0) {
                    frame.put(0, 1);
                    // With table 15 in all three regions, the borders set by the two region counts
                    // do not affect the codes.
                    for (int r = 0; r < 3; ++r) frame.put(15, 5);
                    frame.put(7, 4);
                    frame.put(7, 3);
                } else {
                    frame.put(1, 1);
                    // Type 2 is the short block. This form has two table numbers and no region
                    // counts, yet takes 22 bits after the flag, as the long form does.
                    frame.put(2, 2);
                    frame.put(g.block == 2, 1);
                    frame.put(15, 5);
                    frame.put(15, 5);
                    for (int w = 0; w < 3; ++w) frame.put(static_cast<uint32_t>(g.subblock_gain[w]), 3);
                }
                if (!lsf) frame.put(0, 1);  // preflag
                frame.put(static_cast<uint32_t>(g.scalefac_scale), 1);
                frame.put(0, 1);  // count1 table A
            }
        std::vector<uint8_t> bytes = frame.bytes();
        // The fields fill this size exactly: MPEG-1 stereo takes 20 + 4 * 59 = 256 bits, which is
        // 32 bytes.
        bytes.resize(static_cast<size_t>(4 + side_bytes));
        const auto& m = main.bytes();
        bytes.insert(bytes.end(), m.begin(), m.end());
        if (bytes.size() > static_cast<size_t>(frame_bytes)) bytes.resize(static_cast<size_t>(frame_bytes));
        // Zeros fill the frame to its nominal size, so the next header stands where a decoder
        // stepping by frame length looks for it.
        bytes.resize(static_cast<size_t>(frame_bytes), 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// 12 * 128000 / 44100 gives 34 whole slots of 4 bytes, hence 136 bytes a frame. A count of zero
// gives an empty string.
std::string LayerOneFrames(int count) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
        std::string frame(136, '\0');
        frame[0] = '\xFF';
        frame[1] = '\xFF';
        frame[2] = '\x40';
        frame[3] = '\xC0';
        frames += frame;
    }
    return frames;
}

}  // namespace orvo_test
