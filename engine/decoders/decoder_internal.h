// The decoder for codecs behind the engine's own codec interface (`acodec`):
// RealAudio Cook and 28.8. Feeds the codec one queued block at a time.
#pragma once

#include "engine/acodec.h"
#include "engine/audio_decoder.h"

namespace engine {

class decoder_internal : public audio_decoder {
public:
    static constexpr int decoder_id = 8;
    decoder_internal() : audio_decoder(decoder_id) {}

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;

private:
    acodec* codec_ = nullptr;
    codec_context context_;
};

}  // namespace engine
