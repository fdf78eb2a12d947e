// The body shared by the whole-file fuzzers of the container parsers: write
// the input to a file, open it with the parser, read every packet, decode,
// seek half-way and decode again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio_decoder.h"
#include "engine/demuxer.h"

namespace engine_test {

// Aborts when the decoding library a target fuzzes is not to be had: the
// codec module (WMA, RealAudio, Monkey's Audio) or FAAD2 (AAC). Without it
// every input would be refused, and the run would look clean.
void RequireCodecModule();
void RequireFaad();

// `extension` names the file (".wma", ".rm") the way a user's file would be.
void FuzzWholeFile(const uint8_t* data, size_t size, const std::string& extension,
                   std::unique_ptr<engine::demuxer> parser, engine::audio_decoder& decoder);

}  // namespace engine_test
