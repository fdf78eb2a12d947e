// The Windows Media Audio decoder (format tags 0x160 and 0x161): feeds whole
// blocks from the stream's queue to the platform's WMA decoder.
#pragma once

#include <memory>

#include "engine/audio_decoder.h"

namespace platform::codec {
class AudioCodec;
}

namespace engine {

class decoder_wma : public audio_decoder {
public:
    static constexpr int decoder_id = 2;
    decoder_wma();
    ~decoder_wma() override;

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;

private:
    std::unique_ptr<platform::codec::AudioCodec> codec_;
    bool flushed_for_resync_ = false;
    bool drained_ = false;  // the codec gave out what it held at the queue's end
};

}  // namespace engine
