// ID3v1 tags: the 128-byte record at the end of an MPEG audio file, read
// into and written from the parser's tag list (genre names in engine/genre_names.h).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct demux_context;

// Fills the context's tags from a 128-byte record that starts with "TAG".
void id3v1_read(const uint8_t* record, demux_context* ctx);
// The 128-byte record for the context's tags. A text field whose tag still
// reads as the field of the previous record (when given) keeps that field's
// bytes, so an untouched field is never rewritten in another code page.
std::string id3v1_make(const demux_context* ctx, const uint8_t* previous = nullptr);

}  // namespace engine
