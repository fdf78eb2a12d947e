// The MPEG audio parser (type 17): finds the frames of a layer I, II or III
// stream, queues one packet per frame with its time, measures the length,
// seeks by skipping frames, and reads and writes the ID3v1 tag.
#pragma once

#include "engine/decoders/mpeg_header.h"
#include "engine/demuxer.h"

namespace engine {

class demux_mp3 : public demuxer {
public:
    static constexpr int type_number = 17;
    // How many byte positions the probe examines for five chained frames.
    static constexpr int probe_positions = 500000;

    demux_mp3() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    int write_tags() override;
};

}  // namespace engine
