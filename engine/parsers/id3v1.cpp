#include "engine/parsers/id3v1.h"

#include <cstdio>
#include <cstring>

#include "engine/demuxer.h"
#include "engine/genres.h"

namespace engine {

namespace {

// A field ends at its width or its first zero byte; spaces are kept.
std::string field(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void put_field(std::string& out, const char* value, size_t width) {
    std::string v = value ? value : "";
    v.resize(width, '\0');
    out += v;
}

}  // namespace

void id3v1_read(const uint8_t* r, demux_context* ctx) {
    ctx->set_tag("Title", field(r + 3, 30).c_str());
    ctx->set_tag("Artist", field(r + 33, 30).c_str());
    ctx->set_tag("Album", field(r + 63, 30).c_str());
    ctx->set_tag("Year", field(r + 93, 4).c_str());
    ctx->set_tag("Comment", field(r + 97, 30).c_str());
    if (r[97 + 28] == 0 && r[97 + 29] != 0) {
        char track[8];
        std::snprintf(track, sizeof(track), "%d", r[97 + 29]);
        ctx->set_tag("Track", track);
    }
    ctx->set_tag("Genre", genre_name(r[127]));
}

std::string id3v1_make(const demux_context* ctx) {
    std::string out = "TAG";
    put_field(out, ctx->get_tag("Title"), 30);
    put_field(out, ctx->get_tag("Artist"), 30);
    put_field(out, ctx->get_tag("Album"), 30);
    put_field(out, ctx->get_tag("Year"), 4);
    put_field(out, ctx->get_tag("Comment"), 30);
    out.push_back(static_cast<char>(genre_index(ctx->get_tag("Genre"))));
    return out;
}

}  // namespace engine
