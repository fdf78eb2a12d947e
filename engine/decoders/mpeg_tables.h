// The frame decoder's tables: Huffman decoding tables, scale-factor bands,
// layer II allocation, requantisation powers, the IMDCT and synthesis
// windows. Built once per process, on first use, and shared read-only.
#pragma once

#include <cstdint>

#include "engine/decoders/mpeg_kernels.h"

namespace engine::mpeg {

// One slot of a multi-level Huffman lookup table. A leaf holds the decoded
// value and how many bits of the peeked window its code used; a link holds
// the offset of a sub-table and how many further bits index it.
struct huff_slot {
    int16_t value;  // leaf: (x << 4) | y, or the quad vwxy; link: sub-table offset
    uint8_t bits;   // leaf: code bits used at this level; link: index width of the sub-table
    uint8_t leaf;
};

struct huff_table {
    const huff_slot* slots = nullptr;  // null: table 0 (all values zero) or unused
    int root_bits = 0;
    int linbits = 0;
};

struct band_table {
    int long_bounds[23];   // start of each long band, then 576
    int short_bounds[14];  // start of each short band, then 192
};

struct layer2_alloc {
    int sblimit;
    uint8_t nbal[32];           // allocation bits per subband
    const uint16_t* levels[32]; // levels by allocation value (0 = none)
};

struct tables {
    huff_table pairs[32];
    huff_table quads[2];
    band_table bands[9];
    float pow43[8207];          // |i|^(4/3)
    float pow2q[512];           // 2^((i - 400) / 4)
    float synth_window[512];    // D[i] of the synthesis filterbank
    float imdct_long[18][18];   // [input][output 0..8, then 18..26]
    float imdct_short[6][6];    // [input][output 0..2, then 6..8] of the 12-point transform
    float window_long[4][36];   // by block type (type 2 unused)
    // The 36-point IMDCT of long blocks with each block type's window applied
    // to its outputs: [type][input][output], rows padded (type 2 unused).
    alignas(32) float imdct_windowed[4][18][kImdctRow];
    float window_short[12];
    float antialias_cs[8];
    float antialias_ca[8];
    float is_ratio[7][2];       // MPEG-1 intensity positions 0..6: left and right factors
    float is_lsf[2][32][2];     // MPEG-2 intensity: [scale][position][left, right]
    float dct_factor[32];       // 1 / (2 cos) factors of the 32-point DCT, by level
    alignas(32) float dct_matrix[32][32];  // cos(pi (2n + 1) k / 64), [n][k]
    float layer2_scale[64];
    // Layer II grouped samples: the three base-3, -5 or -9 digits of each
    // code word, lowest first.
    uint8_t layer2_group3[32][3];
    uint8_t layer2_group5[128][3];
    uint8_t layer2_group9[1024][3];
    layer2_alloc layer2[5];     // a, b, c, d of MPEG-1 and the MPEG-2 table
};

const tables& get_tables();

constexpr int kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

}  // namespace engine::mpeg
