// libFuzzer target: the MPEG audio frame decoder on arbitrary bytes, cut
// into frames by their headers the way the parser does, with its state
// (bit reservoir, filter banks) carried from frame to frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/decoders/mpeg_frame_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::mpeg_frame_decoder dec;
    float out[engine::mpeg_frame_decoder::kMaxSamples];
    size_t p = 0;
    while (p + 4 <= size) {
        engine::mpeg_header h;
        if (!engine::parse_mpeg_header(data + p, &h)) {
            ++p;
            continue;
        }
        // Each frame in a buffer of exactly its length, so reading past it is caught.
        const size_t len = p + static_cast<size_t>(h.frame_bytes) <= size ? static_cast<size_t>(h.frame_bytes)
                                                                          : size - p;
        std::vector<uint8_t> frame(data + p, data + p + len);
        int n = 0;
        dec.decode(frame.data(), frame.size(), out, engine::mpeg_frame_decoder::kMaxSamples, &n);
        p += len;
    }
    return 0;
}
