/*
 * Checks the fixed and reserved bits of a four-byte header first, then looks up rates and computes
 * the frame length from them. The result is built in a local and copied out only at the end, so a
 * refused header leaves the caller's struct as it was.
 */
#include "engine/decoders/mpeg_header.h"

namespace engine {

namespace {

// kbit/s by [lsf][layer - 1][index]; index 0 (free format) and 15 are refused.
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kRates[3] = {44100, 48000, 32000};

}  // namespace

bool parse_mpeg_header(const uint8_t* b, mpeg_header* h) {
    // The sync is eleven set bits: the whole first byte and the top three of the second.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version_bits = (b[1] >> 3) & 3;
    const int layer_bits = (b[1] >> 1) & 3;
    const int bitrate_index = b[2] >> 4;
    const int rate_bits = (b[2] >> 2) & 3;
    // Version 01 is reserved: its rate and bit-rate tables do not exist.
    if (version_bits == 1 || layer_bits == 0 || rate_bits == 3) return false;
    if (bitrate_index == 0 || bitrate_index == 15) return false;

    mpeg_header r;
    r.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    r.layer = 4 - layer_bits;
    r.crc = (b[1] & 1) == 0;
    r.bitrate_index = bitrate_index;
    r.bitrate = kBitrates[r.lsf() ? 1 : 0][r.layer - 1][bitrate_index];
    const int shift = r.version == 1 ? 0 : r.version == 2 ? 1 : 2;
    // The lower versions halve or quarter the base rate: rate_bits 0 in MPEG-2.5 gives 44100 >> 2
    // = 11025 Hz, index 0 + 3 * 2 = 6.
    r.sample_rate = kRates[rate_bits] >> shift;
    r.sample_rate_index = rate_bits + 3 * shift;
    r.padding = (b[2] >> 1) & 1;
    r.mode = b[3] >> 6;
    r.mode_ext = (b[3] >> 4) & 3;
    r.channels = r.mode == 3 ? 1 : 2;
    const int bps = r.bitrate * 1000;
    if (r.layer == 1) {
        r.samples = 384;
        r.frame_bytes = (12 * bps / r.sample_rate + r.padding) * 4;
    } else if (r.layer == 2) {
        r.samples = 1152;
        r.frame_bytes = 144 * bps / r.sample_rate + r.padding;
    } else {
        r.samples = r.lsf() ? 576 : 1152;
        // At 128 kbit/s and 44100 Hz in MPEG-1 this is 18432000 / 44100 = 417 bytes, or 418 with
        // padding.
        r.frame_bytes = (r.lsf() ? 72 : 144) * bps / r.sample_rate + r.padding;
    }
    *h = r;
    return true;
}

}  // namespace engine
