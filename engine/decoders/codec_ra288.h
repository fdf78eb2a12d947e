// RealAudio 28.8 (codec id 0x13001): recognised, so that its streams are
// named, but it has no decoder: its initialisation always fails.
#pragma once

#include "engine/acodec.h"

namespace engine {

class ra_288 : public acodec {
public:
    static constexpr int id = 0x13001;
    ra_288() : acodec(id) {}
    int init(codec_context* ctx) override;
    void close(codec_context* ctx) override;
    int decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) override;
};

}  // namespace engine
