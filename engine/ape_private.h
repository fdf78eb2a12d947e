// What the Monkey's Audio parser leaves in the context for its decoder: the
// platform's decompressor, which the decoder reads blocks from directly.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/demuxer.h"

namespace platform::codec {
class ApeDecompress;
}

namespace engine {

struct ape_private : demux_private {
    std::unique_ptr<platform::codec::ApeDecompress> decompress;
    int length = 0;  // whole seconds
    int64_t total_blocks = 0;
    int sample_rate = 0;
};

}  // namespace engine
