// The LRC module: a byte scanner over time-synchronised lyrics text that
// reports what it finds through a table of callbacks, a builder that turns
// those reports into a document, and a walk that replays a document through
// another table. Plain records and functions returning 0 or 1, so the pieces
// can be combined freely (the loader, the upload check, tools).
#pragma once

#include <cstddef>
#include <cstdint>

namespace lyrics {

struct LrcParserCallbacks;

// The text being scanned. `owned` is 1 when the module read the file and frees
// the text with the source.
struct LrcSource {
    uint32_t owned = 0;
    const char* cursor = nullptr;
    const char* text = nullptr;
    size_t length = 0;
    LrcParserCallbacks* callbacks = nullptr;
};

// Six slots in a fixed order; the scanner calls only the filled ones. `release`
// frees the table and whatever it owns.
struct LrcParserCallbacks {
    int (*begin)(LrcParserCallbacks* self, const char* text) = nullptr;
    int (*id_tag)(LrcParserCallbacks* self, const char* key, size_t key_length,
                  const char* value, size_t value_length) = nullptr;
    int (*time_tag)(LrcParserCallbacks* self, uint32_t hundredths) = nullptr;
    int (*text)(LrcParserCallbacks* self, const char* text, size_t length) = nullptr;
    int (*end)(LrcParserCallbacks* self) = nullptr;
    int (*release)(LrcParserCallbacks* self) = nullptr;
};

struct LrcDocument;

// Files larger than this are not lyrics; reading them whole would only waste memory.
inline constexpr size_t kLrcMaxFileSize = 1024 * 1024;

// Reads a regular file of at most kLrcMaxFileSize bytes whole; null otherwise.
LrcSource* lrc_source_from_file(const char* path);
// A source over the caller's NUL-terminated text (not owned); null for null.
LrcSource* lrc_source_from_buffer(const char* text);
void lrc_source_free(LrcSource* source);

// 1 when the source or the table is null (nothing is called), else 0 once the
// whole text was scanned.
int lrc_run_parser(LrcSource* source, LrcParserCallbacks* callbacks);

LrcParserCallbacks* lrc_builder_new();
// Detaches the finished document (null before the scan began).
LrcDocument* lrc_builder_take_document(LrcParserCallbacks* builder);

LrcDocument* lrc_parse_source(LrcSource* source);  // frees the source
LrcDocument* lrc_parse_file(const char* path);
LrcDocument* lrc_parse_buffer(const char* text);

// ID tags from the front of the tag list, then every line in time order as a
// time tag followed by its text. Begin and end are not called.
int lrc_walk(const LrcDocument* document, LrcParserCallbacks* callbacks);
void lrc_free(LrcDocument* document);

}  // namespace lyrics
