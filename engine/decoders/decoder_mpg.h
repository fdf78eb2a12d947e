// The MPEG audio decoder component (id 1): decodes one frame per packet of
// the MPEG audio parser with the engine's own frame decoder, converts the
// samples to signed 16 bits and runs them through the filter chain.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio_decoder.h"

namespace engine {

class mpeg_frame_decoder;

// Clips each sample to [-1, 1], scales it by 32767 and truncates toward zero.
void mpeg_float_to_s16(const float* in, int16_t* out, int count);

class decoder_mpg : public audio_decoder {
public:
    static constexpr int decoder_id = 1;
    // The play loop's decode buffer, and the room one frame needs in it.
    static constexpr int out_buffer_bytes = 192000;
    static constexpr int frame_bytes_max = 4608;

    decoder_mpg();
    ~decoder_mpg() override;

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;
    int control(int cmd, void* arg) override;

private:
    std::unique_ptr<mpeg_frame_decoder> frames_;
    int64_t next_pos_ = -1;  // file position the next packet should start at
};

}  // namespace engine
