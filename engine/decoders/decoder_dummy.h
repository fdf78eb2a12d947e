// The pass-through decoder (id 4) for streams that already are 16-bit PCM
// (format tag 1): copies the queued bytes and runs them through the filters.
#pragma once

#include "engine/audio_decoder.h"

namespace engine {

class decoder_dummy : public audio_decoder {
public:
    static constexpr int decoder_id = 4;
    static constexpr int buffer_size = 61152;  // 26 CD sectors
    decoder_dummy() : audio_decoder(decoder_id) {}

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;
};

}  // namespace engine
