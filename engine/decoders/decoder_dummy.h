// The PCM decoder (id 4) for streams of format tag 1: hands 16-bit samples on
// as they are, widens 8-bit and narrows 24-bit ones to 16 bits, and runs the
// result through the filters.
#pragma once

#include <vector>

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

private:
    int bits_ = 16;                  // per stored sample
    std::vector<uint8_t> stored_;    // 8- or 24-bit samples before they become 16-bit
};

// 16-bit samples from stored PCM: 8-bit is unsigned, 24-bit is signed little
// endian and rounded to the nearest 16-bit value (halves upwards), saturated.
void pcm_to_s16(const uint8_t* in, int bits, int samples, int16_t* out);

}  // namespace engine
