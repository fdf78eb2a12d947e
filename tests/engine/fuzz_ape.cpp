// Fuzzes the parser and decoder named below with whole files: open, read
// every packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_ape.h"
#include "engine/parsers/demux_ape.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine_test::RequireCodecModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_ape decoder;
    engine_test::FuzzWholeFile(data, size, ".ape", std::make_unique<engine::demux_ape>(), decoder);
    return 0;
}
