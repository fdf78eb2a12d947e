// The AAC parser (type 39) for ADTS streams: recognises eight frames near the
// start, queues one packet per frame with its running time, seeks by skipping
// frames. No tags; the length is not known.
#pragma once

#include "engine/demuxer.h"

namespace engine {

class demux_aac : public demuxer {
public:
    static constexpr int type_number = 39;
    // Frames the probe must find within the first probe_bytes.
    static constexpr int probe_frames = 8;
    static constexpr int probe_bytes = 0x8000;

    demux_aac() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    double get_length() override { return 0; }
};

// An ADTS frame header read from its first 7 bytes.
struct adts_header {
    int sample_rate = 0;
    int channels = 0;
    int frame_bytes = 0;  // header included
    int blocks = 1;       // raw data blocks, 1024 samples each
};
// False unless the bytes hold a valid header whose frame is longer than it.
bool parse_adts_header(const uint8_t* b, adts_header* h);

}  // namespace engine
