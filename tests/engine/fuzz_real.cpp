// Fuzzes the RealMedia parser and the Cook codec with whole files: open, read
// every packet, decode, seek and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/decoders/decoder_internal.h"
#include "engine/parsers/demux_real.h"
#include "tests/engine/parser_harness.h"

namespace {

std::string FilePath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/orvo-fuzz-real-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return std::string(made) + "/input.rm";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FilePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    engine_test::opened_file file;
    if (!file.open(path, std::make_unique<engine::demux_real>())) return 0;
    engine::audio_header* sh = file.header();
    if (!sh) {
        for (int i = 0; i < 4096 && file.ctx->audio->fill() == 1; ++i) {
        }
        return 0;
    }
    engine::decoder_internal decoder;
    if (decoder.preinit(sh) == 1 && decoder.init({}) == 1) {
        engine_test::drain(decoder, sh, 1u << 20);
        file.parser->seek(0.5f, 0.0f, engine::seek_absolute | engine::seek_fraction);
        engine_test::drain(decoder, sh, 1u << 20);
        decoder.uninit();
    } else {
        for (int i = 0; i < 4096 && sh->ds->fill() == 1; ++i) {
        }
    }
    return 0;
}
