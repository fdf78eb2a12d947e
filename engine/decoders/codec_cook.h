// RealAudio Cook (codec_cook), over the platform's Cook decoder; the
// same id carries ATRAC3 streams, which go to the ATRAC3 decoder.
#pragma once

#include "engine/acodec.h"
#include "engine/codec_ids.h"

namespace engine {

class cook : public acodec {
public:
    cook() : acodec(codec_cook) {}
    int init(codec_context* ctx) override;
    void close(codec_context* ctx) override;
    int decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) override;
};

}  // namespace engine
