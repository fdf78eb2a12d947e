// Any bytes through the scanner, the builder and the walk back out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lyrics/lrc.h"

namespace {
// Reads each byte of the reported text, so a wrong pointer or length can surface; the volatile
// sink keeps the reads from being optimised away.
int CountText(lyrics::LrcParserCallbacks*, const char* text, size_t length) {
    volatile char sink = 0;
    for (size_t i = 0; i < length; ++i) sink = sink ^ text[i];
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy supplies the terminating NUL that the raw input lacks.
    const std::string text(reinterpret_cast<const char*>(data), size);
    lyrics::LrcDocument* document = lyrics::lrc_parse_buffer(text.c_str());
    lyrics::LrcParserCallbacks walker;
    walker.text = CountText;
    lyrics::lrc_walk(document, &walker);
    lyrics::lrc_free(document);
    return 0;
}
