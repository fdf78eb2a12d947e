// The engine's own MPEG audio frame decoder: one frame of MPEG-1, MPEG-2 or
// MPEG-2.5 layer II or III in, interleaved floating-point samples out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/decoders/mpeg_header.h"

namespace engine {

class mpeg_frame_decoder {
public:
    // Most interleaved samples one frame gives: 1152 per channel, two channels.
    static constexpr int kMaxSamples = 2304;

    mpeg_frame_decoder();
    ~mpeg_frame_decoder();
    mpeg_frame_decoder(const mpeg_frame_decoder&) = delete;
    mpeg_frame_decoder& operator=(const mpeg_frame_decoder&) = delete;

    // Decodes the frame in data[0, len) into out and sets *count to the
    // number of interleaved samples written. False, with *count 0, for a
    // frame that cannot be decoded: not a header, a layer II frame shorter
    // than its header says or a layer III frame shorter than its side
    // information, layer I, a layer other than the first frame's, or a
    // capacity too small. A damaged frame (CRC mismatch, main data missing)
    // decodes to silence of its length, so that time keeps its pace.
    bool decode(const uint8_t* data, size_t len, float* out, int capacity, int* count);

    // Forgets the bit reservoir and the filter-bank history (after a seek).
    void reset();

    // The header of the last frame passed to decode.
    const mpeg_header& header() const { return header_; }
    // Layer of the first frame decoded, 0 before it.
    int first_layer() const { return first_layer_; }

private:
    struct state;
    std::unique_ptr<state> s_;
    mpeg_header header_;
    int first_layer_ = 0;
};

}  // namespace engine
