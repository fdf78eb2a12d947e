// Fuzzes the PCM parser and decoder with whole WAVE files: open, read every
// packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_dummy.h"
#include "engine/parsers/demux_pcm.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_dummy decoder;
    engine_test::FuzzWholeFile(data, size, ".wav", std::make_unique<engine::demux_pcm>(), decoder);
    return 0;
}
