// Fuzzes the RealMedia parser and the Cook codec with whole files: open, read
// every packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_internal.h"
#include "engine/parsers/demux_real.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine_test::RequireCodecModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_internal decoder;
    engine_test::FuzzWholeFile(data, size, ".rm", std::make_unique<engine::demux_real>(), decoder);
    return 0;
}
