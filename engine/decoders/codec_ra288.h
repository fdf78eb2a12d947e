// RealAudio 28.8 (codec_ra_288): recognised, so that its streams are
// named, but it has no decoder: its initialisation always fails.
#pragma once

#include "engine/acodec.h"
#include "engine/codec_ids.h"

namespace engine {

class ra_288 : public acodec {
public:
    ra_288() : acodec(codec_ra_288) {}
    int init(codec_context* ctx) override;
    void close(codec_context* ctx) override;
    int decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) override;
};

}  // namespace engine
