/*
 * Runs one fuzz input through a parser and decoder by way of a real file on disk. Each input
 * overwrites the same file for its extension, in a temporary folder that is made once per process
 * and removed at exit. A target's initializer calls the matching Require function first, so a run
 * without its decoding library stops at once.
 */
#include "tests/engine/fuzz_whole_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/codec/codec_module.h"
#include "platform/codec/faad_library.h"
#include "tests/engine/parser_harness.h"

namespace engine_test {

namespace {

// Never destroyed: the exit handler below still needs it.
const std::string& FuzzFolder() {
    static const std::string* folder = [] {
        // mkdtemp fills in the X characters in place and returns this local array, so it must be
        // writable and the name is copied before the lambda returns.
        char tmpl[] = "/tmp/orvo-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        return new std::string(made);
    }();
    return *folder;
}

// The fuzzer exits through exit(); the folder and its one file go with it.
void RemoveFuzzFolder() { std::filesystem::remove_all(FuzzFolder()); }

}  // namespace

void RequireCodecModule() {
    if (platform::codec::GetCodecModule()) return;
    std::fprintf(stderr, "fuzz target: the codec module is missing; nothing would be decoded\n");
    std::abort();
}

void RequireFaad() {
    if (platform::codec::FaadDecoder::Load()) return;
    std::fprintf(stderr, "fuzz target: %s is missing; nothing would be decoded\n",
                 platform::codec::FaadDecoder::default_library);
    std::abort();
}

void FuzzWholeFile(const uint8_t* data, size_t size, const std::string& extension,
                   std::unique_ptr<engine::demuxer> parser, engine::audio_decoder& decoder) {
    // The static initializer registers the exit handler on the first input only, not once per
    // input.
    static const bool cleanup_registered = (std::atexit(RemoveFuzzFolder), true);
    (void)cleanup_registered;
    const std::string path = FuzzFolder() + "/input" + extension;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the parser opened below finds the whole input.
    std::fclose(f);

    opened_file file;
    if (!file.open(path, std::move(parser))) return;
    engine::audio_header* sh = file.header();
    if (!sh) {
        for (int i = 0; i < 4096 && file.ctx->audio->fill() == 1; ++i) {
        }
        return;
    }
    if (decoder.preinit(sh) == 1 && decoder.init({}) == 1) {
        drain(decoder, sh, 1u << 20);
        file.parser->seek(0.5f, 0.0f, engine::seek_absolute | engine::seek_fraction);
        drain(decoder, sh, 1u << 20);
        decoder.uninit();
    } else {
        // When the decoder refuses the header, the packets are still read, so the parser is
        // exercised anyway.
        for (int i = 0; i < 4096 && sh->ds->fill() == 1; ++i) {
        }
    }
}

}  // namespace engine_test
