// The Monkey's Audio parser (type 43): opens the file by name through the
// platform's decompressor, which the decoder then reads blocks from directly.
// Queues nothing; seeks by block; the ID3v1 tag gives the tags.
#pragma once

#include "engine/demuxer.h"

namespace engine {

class demux_ape : public demuxer {
public:
    static constexpr int type_number = 43;

    demux_ape() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream*) override { return 0; }
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    double get_length() override;
};

}  // namespace engine
