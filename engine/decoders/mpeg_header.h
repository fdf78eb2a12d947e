// The four-byte MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5,
// layers I to III): what the parser and the frame decoder both read from it.
#pragma once

#include <cstdint>

namespace engine {

struct mpeg_header {
    int version = 0;       // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int layer = 0;         // 1, 2 or 3
    bool crc = false;      // a 16-bit CRC follows the header
    int bitrate_index = 0;
    int bitrate = 0;       // kbit/s
    int sample_rate = 0;   // Hz
    int sample_rate_index = 0;  // 0..8: 44.1, 48, 32, 22.05, 24, 16, 11.025, 12, 8 kHz
    int padding = 0;
    int mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int mode_ext = 0;
    int channels = 0;
    int frame_bytes = 0;   // whole frame, header included
    int samples = 0;       // per channel per frame

    bool lsf() const { return version != 1; }
    // Bytes of layer III side information (CRC not included).
    int side_info_bytes() const {
        if (lsf()) return channels == 1 ? 9 : 17;
        return channels == 1 ? 17 : 32;
    }
};

// Parses the four bytes at b. False for anything that is not a usable header:
// no sync, reserved version, layer or sample rate, free format or a bad bit rate.
bool parse_mpeg_header(const uint8_t* b, mpeg_header* h);

}  // namespace engine
