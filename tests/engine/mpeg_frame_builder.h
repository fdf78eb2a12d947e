// Writes layer III streams bit by bit with features no Debian encoder emits:
// intensity stereo (MPEG-1 and MPEG-2 coding), mixed blocks, and free mixes
// of long, short and mixed blocks. The content is random but valid, so a
// reference decoder and ours can be compared on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo_test {

struct built_stream_options {
    int version = 1;          // 1 MPEG-1 (44.1 kHz), 2 MPEG-2 (22.05 kHz), 25 MPEG-2.5 (11.025 kHz)
    int mode = 1;             // 0 stereo, 1 joint stereo, 3 single channel
    int mode_ext = 1;         // joint stereo: bit 0 intensity, bit 1 mid/side
    bool long_blocks = true;  // allow long blocks
    bool short_blocks = true; // allow pure short blocks
    bool mixed_blocks = true; // allow mixed blocks
    int frames = 40;
    uint32_t seed = 1;
};

// The bytes of a stream of options.frames frames.
std::vector<uint8_t> BuildLayer3Stream(const built_stream_options& options);

// COUNT layer I frames (128 kbit/s at 44.1 kHz) of zero bytes: they open as
// MPEG audio, but our decoder makes no sound of layer I.
std::string LayerOneFrames(int count);

}  // namespace orvo_test
