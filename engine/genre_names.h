// The genre names of ID3v1 with the usual extensions, in genre-byte order:
// the one list of the program, read by the tag parsers and by the media
// items' genre index.
#pragma once

namespace engine {

inline constexpr int genre_count = 148;

// The genre_count names followed by a null entry.
extern const char* const genre_names[genre_count + 1];

// Genre name of an ID3v1 genre byte ("Unknown" from genre_count on).
const char* genre_name(int index);
// Index of the first genre whose name equals `name` exactly, 0xFF when none.
int genre_index(const char* name);

}  // namespace engine
