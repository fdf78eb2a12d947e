// The Monkey's Audio decoder (id 7): takes 16-bit blocks straight from the
// parser's decompressor and runs them through the filter chain.
#pragma once

#include "engine/audio_decoder.h"

namespace platform::codec {
class ApeDecompress;
}

namespace engine {

class decoder_ape : public audio_decoder {
public:
    static constexpr int decoder_id = 7;
    decoder_ape() : audio_decoder(decoder_id) {}

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;

private:
    platform::codec::ApeDecompress* decompress_ = nullptr;
};

}  // namespace engine
