// The ASF parser (.asf, .wma, .wmv): header objects, content description
// tags, data packets with their payloads and fragments, spread-audio
// descrambling and seeking by packet. Feeds the WMA decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/demuxer.h"

namespace engine {

class demux_asf : public demuxer {
public:
    static constexpr int type_number = 6;
    demux_asf() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    int write_tags() override;
};

namespace detail {
// Undoes the audio spread of one packet in place: in each group of
// span × chunks × chunk_len bytes, output chunk i × span + j is input chunk
// i + j × chunks. A tail shorter than a group is left alone.
void asf_descramble(uint8_t* data, size_t len, int span, int chunks, int chunk_len);
}  // namespace detail

}  // namespace engine
