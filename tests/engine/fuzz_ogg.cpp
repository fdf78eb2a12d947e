// Fuzzes the parser and decoder named below with whole files: open, read
// every packet, decode, seek and read again.
#include <cstddef>
#include <cstdint>

#include "engine/decoders/decoder_ogg.h"
#include "engine/parsers/demux_ogg.h"
#include "tests/engine/fuzz_whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::decoder_ogg decoder;
    engine_test::FuzzWholeFile(data, size, ".ogg", std::make_unique<engine::demux_ogg>(), decoder);
    return 0;
}
