#include "engine/parsers/id3v1.h"

#include <cstdio>
#include <cstring>

#include "engine/demuxer.h"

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

// 0-79: the ID3v1 genres; 80-147: the widely used extensions, as published
// (spellings included); a null entry ends the list.
const char* const id3v1_genre_names[149] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club",
    "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhytmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore",
    "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", nullptr};

const char* id3v1_genre_name(int index) {
    return index >= 0 && index < 148 ? id3v1_genre_names[index] : "Unknown";
}

int id3v1_genre_index(const char* name) {
    if (!name) return 0xFF;
    for (int i = 0; i < 148; ++i)
        if (std::strcmp(id3v1_genre_names[i], name) == 0) return i;
    return 0xFF;
}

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
    ctx->set_tag("Genre", id3v1_genre_name(r[127]));
}

std::string id3v1_make(const demux_context* ctx) {
    std::string out = "TAG";
    put_field(out, ctx->get_tag("Title"), 30);
    put_field(out, ctx->get_tag("Artist"), 30);
    put_field(out, ctx->get_tag("Album"), 30);
    put_field(out, ctx->get_tag("Year"), 4);
    put_field(out, ctx->get_tag("Comment"), 30);
    out.push_back(static_cast<char>(id3v1_genre_index(ctx->get_tag("Genre"))));
    return out;
}

}  // namespace engine
