// The genre names of ID3v1 with the usual extensions, by index (0 "Blues" to
// 147 "Synthpop"), and the lookup of a genre tag's index.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/genre_names.h"

namespace orvo {

inline constexpr int kGenreCount = engine::genre_count;
// kGenreCount names followed by a null entry: the engine's tag list, so that
// a "Genre" tag the engine reports always finds its index here.
inline const char* const* const kGenreNames = engine::genre_names;

// Index of the first name equal to `tag` (case matters); 0 when none is.
uint16_t GenreIndex(std::string_view tag);

}  // namespace orvo
