/*
 * Computes the constant tables the decoder reads: Huffman lookups, scale-factor bands, windows,
 * transforms, stereo ratios and layer II allocations. Everything is filled in one pass on the
 * first call to get_tables and is const from then on. The Huffman slots sit apart in one static
 * array that the tables point into, so all codes must be added before any pointer is taken.
 * Compact source data is expanded here so that decoding does lookups instead of arithmetic.
 */
#include "engine/decoders/mpeg_tables.h"

#include <cmath>
#include <memory>
#include <vector>

namespace engine::mpeg {

namespace {

#include "engine/decoders/mpeg_huffman_data.inc"

// First half of the synthesis window (ISO/IEC 11172-3 table B.3) in units of
// 2^-16; the second half mirrors it.
constexpr int kSynthWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5, -5, -6, -7, -7, -8, -9, -10, -11,
    -13, -14, -16, -17, -19, -21, -24, -26, -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73,
    -79, -85, -91, -97, -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190,
    -196, -202, -208, -213, -218, -222, -225, -227, -228, -228, -227, -224, -221, -215, -208, -200,
    -189, -177, -163, -146, -127, -106, -83, -57, -29, 2, 36, 72, 111, 153, 197, 244, 294, 347, 401,
    459, 519, 581, 645, 711, 779, 848, 919, 991, 1064, 1137, 1210, 1283, 1356, 1428, 1498, 1567, 1634,
    1698, 1759, 1817, 1870, 1919, 1962, 2001, 2032, 2057, 2075, 2085, 2087, 2080, 2063, 2037, 2000,
    1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185, -45, -288, -545,
    -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788, -5153,
    -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416,
    -9585, -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492,
    -8092, -7640, -7134, -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70, 998, 2122, 3300,
    4533, 5818, 7154, 8540, 9975, 11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482,
    28289, 30112, 31947, 33791, 35640, 37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853,
    53534, 55178, 56778, 58333, 59838, 61289, 62684, 64019, 65290, 66494, 67629, 68692, 69679, 70590,
    71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992, 75038
};

// One codeword, right-aligned in code, with its full length in bits and the value it decodes to.
struct code_def {
    uint32_t code;
    int len;
    int value;
};

// Builds one level of a multi-level lookup table for the codes that share
// the `consumed` bits already taken; returns the level's offset and width.
std::pair<int, int> build_level(std::vector<huff_slot>& slots, const std::vector<code_def>& codes,
                                int consumed, int table_base) {
    int maxlen = 0;
    for (const auto& c : codes) maxlen = std::max(maxlen, c.len - consumed);
    // A level looks at eight bits at most, so it never exceeds 256 slots; longer codes continue in
    // a further level.
    const int width = std::min(maxlen, 8);
    const int base = static_cast<int>(slots.size());
    // A slot no code claims keeps length 0 and is marked as a leaf, so it is not followed as a
    // link. The level is addressed by index throughout, because deeper levels grow the vector and
    // may move it.
    slots.resize(base + (1 << width), huff_slot{0, 0, 1});
    std::vector<std::vector<code_def>> groups(1u << width);
    for (const auto& c : codes) {
        const int rem = c.len - consumed;
        // Drops the bits earlier levels have used, leaving the rem lowest.
        const uint32_t bits = c.code & ((1u << rem) - 1);
        if (rem <= width) {
            // A code shorter than the level fills every slot that starts with it. With width 5,
            // the three-bit code 101 takes slots 20 to 23, whatever the two following bits are.
            const uint32_t first = bits << (width - rem);
            for (uint32_t i = 0; i < (1u << (width - rem)); ++i)
                slots[base + first + i] = huff_slot{static_cast<int16_t>(c.value), static_cast<uint8_t>(rem), 1};
        } else {
            // Codes too long for this level are gathered by their first width bits, and each group
            // becomes one sub-level.
            groups[bits >> (rem - width)].push_back(c);
        }
    }
    for (uint32_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty()) continue;
        auto [off, w] = build_level(slots, groups[g], consumed + width, table_base);
        // A link reuses the leaf's fields: the value is the sub-level's offset from the table's
        // root and the length is the sub-level's width. The offset is kept in 16 signed bits, so a
        // single table must stay below 32768 slots.
        slots[base + g] = huff_slot{static_cast<int16_t>(off - table_base), static_cast<uint8_t>(w), 0};
    }
    return {base, width};
}

// The slots of every table live in one array; links are offsets from their table's root.
std::vector<huff_slot>& slot_store() {
    static std::vector<huff_slot> store;
    return store;
}

int add_table(const uint16_t* codes, const uint8_t* bits, int count, int xlen, bool quad, int* root_bits) {
    std::vector<code_def> defs;
    for (int i = 0; i < count; ++i) {
        // A pair packs its first value in the high four bits and its second in the low: with xlen
        // 16, i = 35 gives 0x23. A quadruple keeps i itself, so its xlen of 0 is never divided by.
        const int value = quad ? i : ((i / xlen) << 4) | (i % xlen);
        defs.push_back({codes[i], bits[i], value});
    }
    auto& store = slot_store();
    // The store's size before the build is where the new root will lie, so it serves as the base
    // for links.
    auto [off, w] = build_level(store, defs, 0, static_cast<int>(store.size()));
    *root_bits = w;
    return off;
}

// Quantiser levels by the allocation index read from the frame, 0 meaning no samples for that
// subband. Each array has 1 << nbal entries for the nbal it is paired with below.
constexpr uint16_t kLevelsA0[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr uint16_t kLevelsA1[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr uint16_t kLevelsA2[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr uint16_t kLevelsA3[4] = {0, 3, 5, 65535};
constexpr uint16_t kLevelsC0[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr uint16_t kLevelsC1[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr uint16_t kLevelsM0[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr uint16_t kLevelsM1[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr uint16_t kLevelsM2[4] = {0, 3, 5, 9};

// Covers from to to inclusive. Only the pointer to levels is stored, so the array must outlive the
// tables.
void set_alloc(layer2_alloc& a, int from, int to, int nbal, const uint16_t* levels) {
    for (int sb = from; sb <= to; ++sb) {
        a.nbal[sb] = static_cast<uint8_t>(nbal);
        a.levels[sb] = levels;
    }
}

void build(tables& t) {
    const double pi = std::acos(-1.0);

    // Huffman tables: codes, lengths, size per side and linbits of tables 0-31.
    struct pair_src {
        const uint16_t* codes;
        const uint8_t* bits;
        int xlen;
    };
    const pair_src src[17] = {{nullptr, nullptr, 0}, {kCodes1, kBits1, 2},   {kCodes2, kBits2, 3},
                              {kCodes3, kBits3, 3},  {nullptr, nullptr, 0},  {kCodes5, kBits5, 4},
                              {kCodes6, kBits6, 4},  {kCodes7, kBits7, 6},   {kCodes8, kBits8, 6},
                              {kCodes9, kBits9, 6},  {kCodes10, kBits10, 8}, {kCodes11, kBits11, 8},
                              {kCodes12, kBits12, 8}, {kCodes13, kBits13, 16}, {nullptr, nullptr, 0},
                              {kCodes15, kBits15, 16}, {kCodes16, kBits16, 16}};
    constexpr int kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    // Entries 0 to 31 follow the pair table numbers; 32 and 33 are the two quadruple tables.
    int offsets[34] = {};
    int roots[34] = {};
    bool present[34] = {};
    for (int i = 1; i <= 16; ++i) {
        // Tables without codes stay marked absent, and their pairs entry later gets no slots.
        if (!src[i].codes) continue;
        offsets[i] = add_table(src[i].codes, src[i].bits, src[i].xlen * src[i].xlen, src[i].xlen, false, &roots[i]);
        present[i] = true;
    }
    offsets[24] = add_table(kCodes24, kBits24, 256, 16, false, &roots[24]);
    uint16_t codes_b[16];
    uint8_t bits_b[16];
    for (int i = 0; i < 16; ++i) {
        // The second quadruple table is a plain four-bit code with its bits inverted: value 0 is
        // 1111 and value 15 is 0000.
        codes_b[i] = static_cast<uint16_t>(15 - i);
        bits_b[i] = 4;
    }
    offsets[32] = add_table(kCodesA, kBitsA, 16, 0, true, &roots[32]);
    offsets[33] = add_table(codes_b, bits_b, 16, 0, true, &roots[33]);
    // Taken only now, after the last add_table, because any growth of the store could move the
    // slots.
    const huff_slot* base = slot_store().data();
    for (int i = 0; i < 32; ++i) {
        // Tables 16 to 23 share one set of codes and 24 to 31 another; within each group only
        // linbits differs.
        int src_index = i < 16 ? i : i < 24 ? 16 : 24;
        t.pairs[i].linbits = kLinbits[i];
        // Table 24 was added outside the loop and never marked present, hence the separate test.
        if (src_index == 24 || present[src_index]) {
            t.pairs[i].slots = base + offsets[src_index];
            t.pairs[i].root_bits = roots[src_index];
        }
    }
    for (int q = 0; q < 2; ++q) {
        t.quads[q].slots = base + offsets[32 + q];
        t.quads[q].root_bits = roots[32 + q];
    }

    // Scale-factor bands by sample-rate index.
    constexpr int kLong[9][22] = {
        {4, 4, 4, 4, 4, 4, 6, 6, 8, 8, 10, 12, 16, 20, 24, 28, 34, 42, 50, 54, 76, 158},
        {4, 4, 4, 4, 4, 4, 6, 6, 6, 8, 10, 12, 16, 18, 22, 28, 34, 40, 46, 54, 54, 192},
        {4, 4, 4, 4, 4, 4, 6, 6, 8, 10, 12, 16, 20, 24, 30, 38, 46, 56, 68, 84, 102, 26},
        {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
        {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 18, 22, 26, 32, 38, 46, 54, 62, 70, 76, 36},
        {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
        {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
        {6, 6, 6, 6, 6, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 38, 46, 52, 60, 68, 58, 54},
        {12, 12, 12, 12, 12, 12, 16, 20, 24, 28, 32, 40, 48, 56, 64, 76, 90, 2, 2, 2, 2, 2}};
    constexpr int kShort[9][13] = {
        {4, 4, 4, 4, 6, 8, 10, 12, 14, 18, 22, 30, 56}, {4, 4, 4, 4, 6, 6, 10, 12, 14, 16, 20, 26, 66},
        {4, 4, 4, 4, 6, 8, 12, 16, 20, 26, 34, 42, 12}, {4, 4, 4, 6, 6, 8, 10, 14, 18, 26, 32, 42, 18},
        {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 32, 44, 12}, {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18},
        {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18}, {4, 4, 4, 6, 8, 10, 12, 14, 18, 24, 30, 40, 18},
        {8, 8, 8, 12, 16, 20, 24, 28, 36, 2, 2, 2, 26}};
    // Widths become running start positions, with one extra entry for the end. Every long row adds
    // up to 576 lines and every short row to 192, the lines of one window; a changed width must
    // keep that sum.
    for (int r = 0; r < 9; ++r) {
        int pos = 0;
        for (int b = 0; b < 22; ++b) {
            t.bands[r].long_bounds[b] = pos;
            pos += kLong[r][b];
        }
        t.bands[r].long_bounds[22] = pos;
        pos = 0;
        for (int b = 0; b < 13; ++b) {
            t.bands[r].short_bounds[b] = pos;
            pos += kShort[r][b];
        }
        t.bands[r].short_bounds[13] = pos;
    }

    // The largest index is 8206: the escape value 15 plus the 8191 that 13 linbits can hold.
    for (int i = 0; i < 8207; ++i) t.pow43[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
    // Quarter-power steps centred on index 400, which gives 1. Index 404 gives 2 and index 396
    // gives 0.5.
    for (int i = 0; i < 512; ++i) t.pow2q[i] = static_cast<float>(std::pow(2.0, (i - 400) / 4.0));

    // D[i] carries the prototype window with the sign of every other block
    // of 64 turned, as the standard's table lists it.
    for (int i = 0; i < 512; ++i) {
        // Entry 256 is the centre and is not repeated: index 257 reads entry 255, and index 511
        // reads entry 1.
        const int v = i <= 256 ? kSynthWindowHalf[i] : kSynthWindowHalf[512 - i];
        const double sign = ((i >> 6) & 1) ? -1.0 : 1.0;
        t.synth_window[i] = static_cast<float>(sign * v / 65536.0);
    }

    // Only 18 of the 36 outputs are stored, 0 to 8 and 18 to 26. The others follow by symmetry:
    // output 17 - i is the negative of output i, and output 53 - i equals output i.
    for (int r = 0; r < 18; ++r) {
        const int i = r < 9 ? r : 18 + (r - 9);
        for (int k = 0; k < 18; ++k)
            t.imdct_long[k][r] = static_cast<float>(std::cos(pi / 72.0 * (2 * i + 19) * (2 * k + 1)));
    }
    // The same saving for 12 outputs: 0 to 2 and 6 to 8 are kept, 5 - i being the negative of i
    // and 17 - i equal to it.
    for (int r = 0; r < 6; ++r) {
        const int i = r < 3 ? r : 6 + (r - 3);
        for (int k = 0; k < 6; ++k)
            t.imdct_short[k][r] = static_cast<float>(std::cos(pi / 24.0 * (2 * i + 7) * (2 * k + 1)));
    }
    for (int i = 0; i < 36; ++i) {
        const float s = static_cast<float>(std::sin(pi / 36.0 * (i + 0.5)));
        t.window_long[0][i] = s;
        // Type 1 leads from long to short blocks: a long rise, a flat stretch, a fall over six
        // samples, then zeros. Type 3 below is its mirror image in time.
        t.window_long[1][i] = i < 18 ? s
                              : i < 24 ? 1.0f
                              : i < 30 ? static_cast<float>(std::sin(pi / 12.0 * (i - 18 + 0.5)))
                                       : 0.0f;
        t.window_long[3][i] = i < 6 ? 0.0f
                              : i < 12 ? static_cast<float>(std::sin(pi / 12.0 * (i - 6 + 0.5)))
                              : i < 18 ? 1.0f
                                       : s;
        // Type 2 blocks use window_short instead, so their long window, and with it their windowed
        // matrix below, is all zero.
        t.window_long[2][i] = 0.0f;
    }
    // The window is multiplied into the matrix once, so the long kernels need no separate
    // windowing step. Rows run by input line, and columns 36 to 39 are zero so that full-width
    // vector reads add nothing.
    for (int type = 0; type < 4; ++type)
        for (int k = 0; k < 18; ++k)
            for (int n = 0; n < kImdctRow; ++n)
                t.imdct_windowed[type][k][n] =
                    n < 36 ? static_cast<float>(t.window_long[type][n] *
                                                std::cos(pi / 72.0 * (2 * n + 19) * (2 * k + 1)))
                           : 0.0f;
    for (int i = 0; i < 12; ++i) t.window_short[i] = static_cast<float>(std::sin(pi / 12.0 * (i + 0.5)));

    constexpr double kAlias[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        // Dividing by this root makes cs and ca a rotation, with squares summing to 1. For -0.6 it
        // is about 1.166, giving cs 0.857 and ca -0.514.
        const double d = std::sqrt(1.0 + kAlias[i] * kAlias[i]);
        t.antialias_cs[i] = static_cast<float>(1.0 / d);
        t.antialias_ca[i] = static_cast<float>(kAlias[i] / d);
    }

    for (int p = 0; p < 7; ++p) {
        // Position 6 would need the tangent of a right angle, so its limit is written directly:
        // all left, nothing right.
        if (p == 6) {
            t.is_ratio[p][0] = 1.0f;
            t.is_ratio[p][1] = 0.0f;
            continue;
        }
        const double r = std::tan(p * pi / 12.0);
        // The two shares add up to 1. Position 3 has tangent 1 and gives each channel one half.
        t.is_ratio[p][0] = static_cast<float>(r / (1.0 + r));
        t.is_ratio[p][1] = static_cast<float>(1.0 / (1.0 + r));
    }
    for (int s = 0; s < 2; ++s) {
        const double io = s == 0 ? std::pow(2.0, -0.25) : std::pow(2.0, -0.5);
        for (int p = 0; p < 32; ++p) {
            double l = 1.0;
            double r = 1.0;
            // Odd positions weaken the left channel and even ones the right, while 0 leaves both
            // at 1. For s = 0, position 3 gives left 2^-0.5, about 0.707, and position 4 gives the
            // right channel the same.
            if (p & 1) l = std::pow(io, (p + 1) / 2);
            else if (p) r = std::pow(io, p / 2);
            t.is_lsf[s][p][0] = static_cast<float>(l);
            t.is_lsf[s][p][1] = static_cast<float>(r);
        }
    }

    for (int n = 0; n < 32; ++n)
        for (int k = 0; k < 32; ++k) t.dct_matrix[n][k] = static_cast<float>(std::cos(pi * (2 * n + 1) * k / 64.0));
    int f = 0;
    // Factors are laid out largest level first, 16 + 8 + 4 + 2 + 1 = 31 values, the order in which
    // the recursive DCT steps through them.
    for (int n = 32; n >= 2; n /= 2)
        for (int i = 0; i < n / 2; ++i)
            t.dct_factor[f++] = static_cast<float>(0.5 / std::cos(pi * (2 * i + 1) / (2.0 * n)));

    // Three steps halve the scale: index 0 is 2, index 3 is 1 and index 6 is 0.5.
    for (int i = 0; i < 63; ++i) t.layer2_scale[i] = static_cast<float>(std::pow(2.0, 1.0 - i / 3.0));
    t.layer2_scale[63] = 0.0f;  // reserved index: the subband is silent
    // Splits a grouped code into three samples, its digits in base levels, lowest first. Code 14
    // with 3 levels gives 2, 1, 1.
    auto split = [](uint8_t (*groups)[3], int codes, int levels) {
        for (int code = 0; code < codes; ++code)
            for (int k = 0, rest = code; k < 3; ++k, rest /= levels) groups[code][k] = static_cast<uint8_t>(rest % levels);
    };
    // The tables cover every 5-, 7- and 10-bit code, not just the 27, 125 and 729 that three
    // digits need. A code beyond those still gets digits below levels, so any bit pattern can be
    // looked up.
    split(t.layer2_group3, 32, 3);
    split(t.layer2_group5, 128, 5);
    split(t.layer2_group9, 1024, 9);

    layer2_alloc& a = t.layer2[0];
    a.sblimit = 27;
    set_alloc(a, 0, 2, 4, kLevelsA0);
    set_alloc(a, 3, 10, 4, kLevelsA1);
    set_alloc(a, 11, 22, 3, kLevelsA2);
    set_alloc(a, 23, 26, 2, kLevelsA3);
    layer2_alloc& b = t.layer2[1];
    // Copied after the first table is complete, so the second only adds subbands 27 to 29.
    b = a;
    b.sblimit = 30;
    set_alloc(b, 27, 29, 2, kLevelsA3);
    layer2_alloc& c = t.layer2[2];
    c.sblimit = 8;
    set_alloc(c, 0, 1, 4, kLevelsC0);
    set_alloc(c, 2, 7, 3, kLevelsC1);
    layer2_alloc& d = t.layer2[3];
    // Here too the copy must follow the filling of c; subbands 8 to 11 are then added.
    d = c;
    d.sblimit = 12;
    set_alloc(d, 8, 11, 3, kLevelsC1);
    layer2_alloc& m = t.layer2[4];
    m.sblimit = 30;
    set_alloc(m, 0, 3, 4, kLevelsM0);
    set_alloc(m, 4, 10, 3, kLevelsM1);
    set_alloc(m, 11, 29, 2, kLevelsM2);
}

}  // namespace

const tables& get_tables() {
    // Built by the first decoder, thread-safely, and never changed again.
    static const std::unique_ptr<const tables> t = [] {
        auto built = std::make_unique<tables>();
        build(*built);
        return built;
    }();
    // The caller gets a reference to shared data and must not keep it beyond static destruction at
    // exit.
    return *t;
}

}  // namespace engine::mpeg
