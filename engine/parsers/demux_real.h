// The RealMedia parser (.rm, .rmvb, .ra): header chunks, CONT tags, the
// RealAudio stream header, data packets de-interleaved as the stream's
// interleaver demands, and an index of key packets for seeking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codec_ids.h"
#include "engine/demuxer.h"

namespace engine {

class demux_real : public demuxer {
public:
    static constexpr int type_number = 11;
    demux_real() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    int write_tags() override;
};

namespace detail {
// Where piece x of sub-packet y lands in a "genr" super-block.
inline size_t genr_offset(int sub_packet_size, int height, int x, int y) {
    return static_cast<size_t>(sub_packet_size) *
           static_cast<size_t>(height * x + ((height + 1) / 2) * (y % 2) + y / 2);
}
}  // namespace detail

}  // namespace engine
