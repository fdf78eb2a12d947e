#include "engine/parsers/id3v1.h"

#include <cstdio>
#include <cstring>

#include "engine/demuxer.h"
#include "engine/genre_names.h"
#include "platform/text_encoding.h"

namespace engine {

namespace {

// A field ends at its width or its first zero byte; spaces are kept. Its
// text is in the writer's code page (GBK on the Chinese systems these files
// come from) unless it is UTF-8 already; the tags hold UTF-8.
std::string field(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n]) ++n;
    return platform::LegacyTextToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The field's bytes as the previous record holds them when they still read as
// the value, else the value in the legacy code page where it holds the text.
void put_field(std::string& out, const char* value, size_t width, const uint8_t* previous) {
    const std::string text = value ? value : "";
    std::string v;
    if (previous && field(previous, width) == text) {
        v.assign(reinterpret_cast<const char*>(previous), width);
    } else {
        v = platform::Utf8ToLegacyText(text);
        v.resize(width, '\0');
    }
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

std::string id3v1_make(const demux_context* ctx, const uint8_t* previous) {
    auto at = [previous](size_t offset) { return previous ? previous + offset : nullptr; };
    std::string out = "TAG";
    put_field(out, ctx->get_tag("Title"), 30, at(3));
    put_field(out, ctx->get_tag("Artist"), 30, at(33));
    put_field(out, ctx->get_tag("Album"), 30, at(63));
    put_field(out, ctx->get_tag("Year"), 4, at(93));
    put_field(out, ctx->get_tag("Comment"), 30, at(97));
    out.push_back(static_cast<char>(genre_index(ctx->get_tag("Genre"))));
    return out;
}

}  // namespace engine
