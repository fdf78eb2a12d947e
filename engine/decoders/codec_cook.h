// RealAudio Cook (codec id 0x15017), over the platform's Cook decoder; the
// same id carries ATRAC3 streams, which go to the ATRAC3 decoder.
#pragma once

#include "engine/acodec.h"

namespace engine {

class cook : public acodec {
public:
    static constexpr int id = 0x15017;
    cook() : acodec(id) {}
    int init(codec_context* ctx) override;
    void close(codec_context* ctx) override;
    int decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) override;
};

}  // namespace engine
