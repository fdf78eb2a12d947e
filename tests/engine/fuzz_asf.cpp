// Fuzzes the ASF parser and the WMA decoder with whole files: open, read
// every packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_wma.h"
#include "engine/parsers/demux_asf.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine_test::RequireCodecModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_wma decoder;
    engine_test::FuzzWholeFile(data, size, ".wma", std::make_unique<engine::demux_asf>(), decoder);
    return 0;
}
