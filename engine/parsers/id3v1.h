// ID3v1 tags: the 128-byte record at the end of an MPEG audio file, read
// into and written from the parser's tag list, and the genre names.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct demux_context;

// The 148 genre names in genre-byte order, followed by a null entry. The one
// list of the program: the media items' genre index uses it too.
extern const char* const id3v1_genre_names[149];

// Genre name of an ID3v1 genre byte ("Unknown" from 148 on).
const char* id3v1_genre_name(int index);
// Index of the first genre whose name equals `name` exactly, 0xFF when none.
int id3v1_genre_index(const char* name);

// Fills the context's tags from a 128-byte record that starts with "TAG".
void id3v1_read(const uint8_t* record, demux_context* ctx);
// The 128-byte record for the context's tags.
std::string id3v1_make(const demux_context* ctx);

}  // namespace engine
