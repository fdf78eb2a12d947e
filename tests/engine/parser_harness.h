// Opens a file with one parser constructed on its own (outside the
// process-wide lists), and drains a decoder the way the play loop does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio_decoder.h"
#include "engine/demuxer.h"
#include "engine/streams/stream_file.h"

namespace engine_test {

struct opened_file {
    std::unique_ptr<engine::stream_file> st;
    std::unique_ptr<engine::demux_context> ctx;
    std::unique_ptr<engine::demuxer> parser;
    bool is_open = false;

    // Probes and opens `path` with `parser`; false when either refuses.
    bool open(const std::string& path, std::unique_ptr<engine::demuxer> with);
    // Closes the parser (writing changed tags) and the stream.
    void close();
    ~opened_file() { close(); }
    engine::audio_header* header() const { return ctx && ctx->audio ? ctx->audio->sh : nullptr; }
};

// Decodes until the queue ends (or `max_bytes`), returning the samples.
std::vector<int16_t> drain(engine::audio_decoder& decoder, engine::audio_header* sh, size_t max_bytes = 64u << 20);

}  // namespace engine_test
