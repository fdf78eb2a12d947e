// The Monkey's Audio parser (type 43): opens the file by name through the
// platform's decompressor, which the decoder then reads blocks from directly.
// Queues nothing; seeks by block; the ID3v1 tag gives the tags.
#pragma once

#include <memory>

#include "engine/demuxer.h"

namespace platform::codec {
class ApeDecompress;
}

namespace engine {

class demux_ape : public demuxer {
public:
    static constexpr int type_number = 43;
    static constexpr int codec_ape = 0x1501B;

    demux_ape() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream*) override { return 0; }
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    double get_length() override;
};

// What the parser leaves in the context for the decoder.
struct ape_private : demux_private {
    std::unique_ptr<platform::codec::ApeDecompress> decompress;
    int length = 0;  // whole seconds
    int64_t total_blocks = 0;
    int sample_rate = 0;
};

}  // namespace engine
