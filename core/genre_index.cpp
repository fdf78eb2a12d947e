/*
 * Scans the names from index 0, so an unknown tag and "Blues" both give 0.
 */
#include "core/genre_index.h"

namespace orvo {

uint16_t GenreIndex(std::string_view tag) {
    for (int i = 0; i < kGenreCount; ++i)
        if (tag == kGenreNames[i]) return static_cast<uint16_t>(i);
    return 0;
}

}  // namespace orvo
