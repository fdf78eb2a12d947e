// The Ogg parser (.ogg): recognises the logical streams, queues the first
// audio stream's packets with times from granule positions, maps Vorbis
// comments to tags and seeks through a page index built at open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/demuxer.h"

namespace engine {

class demux_ogg : public demuxer {
public:
    static constexpr int type_number = 18;
    demux_ogg() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
};

namespace detail {
// The engine tag a Vorbis comment ("KEY=value") maps to, or null; *value
// points at the text after '='.
const char* ogg_comment_tag(const char* comment, const char** value);
}  // namespace detail

}  // namespace engine
