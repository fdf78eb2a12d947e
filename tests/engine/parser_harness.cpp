/*
 * Opens a media file as stream, context and parser in turn, takes them down again, and collects a
 * decoder's output as 16-bit samples.
 */
#include "tests/engine/parser_harness.h"

#include <cstring>

namespace engine_test {

bool opened_file::open(const std::string& path, std::unique_ptr<engine::demuxer> with) {
    close();
    st = std::make_unique<engine::stream_file>();
    int type = 0;
    if (st->open(path.c_str(), &type, 0, {}) != 1) return false;
    ctx = std::make_unique<engine::demux_context>(st.get(), path.c_str());
    parser = std::move(with);
    if (parser->probe(ctx.get(), {}) <= 0 || !parser->open({})) return false;
    ctx->parser = parser.get();
    is_open = true;
    return true;
}

// The parser closes while context and stream still exist, since the context was built on the raw
// stream pointer. A parser that refused the file is freed without a close.
void opened_file::close() {
    if (parser && is_open) parser->close();
    is_open = false;
    ctx.reset();
    parser.reset();
    if (st) st->close();
    st.reset();
}

std::vector<int16_t> drain(engine::audio_decoder& decoder, engine::audio_header* sh, size_t max_bytes) {
    std::vector<int16_t> pcm;
    std::vector<uint8_t> buf(0x10000);
    size_t total = 0;
    int idle = 0;
    while (total < max_bytes && idle < 64) {
        const int got = decoder.decode(buf.data(), 4096, static_cast<int>(buf.size()));
        if (got <= 0) {
            // An empty result ends the loop at once only when queue and input are both used up;
            // otherwise it takes 64 in a row.
            if (sh->ds->eof && sh->in_len == 0) break;
            ++idle;
            continue;
        }
        idle = 0;
        const size_t at = pcm.size();
        pcm.resize(at + static_cast<size_t>(got) / 2);
        std::memcpy(pcm.data() + at, buf.data(), static_cast<size_t>(got) / 2 * 2);
        total += static_cast<size_t>(got);
    }
    return pcm;
}

}  // namespace engine_test
