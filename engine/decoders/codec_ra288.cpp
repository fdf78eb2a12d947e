/*
 * Turns every stream away: init returns 0 where acodec promises 1 for success, and decode reports
 * no output and an error.
 */
#include "engine/decoders/codec_ra288.h"

#include "engine/registry.h"

namespace engine {

int ra_288::init(codec_context* ctx) {
    (void)ctx;
    return 0;
}

void ra_288::close(codec_context* ctx) { ctx->priv.reset(); }

int ra_288::decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) {
    (void)ctx; (void)out; (void)data; (void)length;
    *out_bytes = 0;
    return -1;
}

ORVO_REGISTER_COMPONENT(acodec, ra_288);

}  // namespace engine
