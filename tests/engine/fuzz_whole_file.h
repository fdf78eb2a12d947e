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

// `extension` names the file (".wma", ".rm") the way a user's file would be.
void FuzzWholeFile(const uint8_t* data, size_t size, const std::string& extension,
                   std::unique_ptr<engine::demuxer> parser, engine::audio_decoder& decoder);

}  // namespace engine_test
