// Fuzzes the parser and decoder named below with whole files: open, read
// every packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_aac.h"
#include "engine/parsers/demux_aac.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine_test::RequireFaad();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_aac decoder;
    engine_test::FuzzWholeFile(data, size, ".aac", std::make_unique<engine::demux_aac>(), decoder);
    return 0;
}
