#include "lyrics/lrc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_contents.h"

namespace lyrics {

struct LrcTag {
    const char* key;
    const char* value;
};

// Pieces are NUL-terminated in a private copy of the scanned text, each at its
// own offset: every piece is followed in the text by at least one byte that is
// not part of it, so terminating in place never overlaps another piece. Pieces
// that do not come from the scanned text get their own strings.
struct LrcDocument {
    std::deque<LrcTag> tags;                        // newest first
    std::multimap<uint32_t, const char*> lines;     // equal times keep their order
    std::unique_ptr<char[]> storage;
    const char* original = nullptr;                 // the text the pieces point into
    size_t length = 0;
    std::deque<std::string> extra;

    const char* Keep(const char* piece, size_t n) {
        if (original && piece >= original && piece + n <= original + length) {
            char* at = storage.get() + (piece - original);
            at[n] = '\0';
            return at;
        }
        extra.emplace_back(piece, n);
        return extra.back().c_str();
    }
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t TrimmedLength(const char* begin, const char* end) {
    while (end > begin && IsBlank(end[-1])) --end;
    return static_cast<size_t>(end - begin);
}

// A CR ends a line on its own; in a CR LF pair the LF ends it, so the CR stays
// with the text and the line-list sink drops it.
bool IsLoneCr(const char* p) { return p[0] == '\r' && p[1] != '\n'; }

// Minutes and seconds read from their first 20 bytes; the time is computed in
// single precision and truncated, so [00:00.53] gives 52 hundredths. Times that
// do not fit an unsigned 32-bit count (negative, infinite, not a number, too
// large) are no tag.
bool TimeFromFields(const char* key, size_t key_length, const char* value, size_t value_length,
                    uint32_t* hundredths) {
    const size_t kFieldLimit = 20;
    float minutes = 0;
    for (size_t i = 0; i < key_length && i < kFieldLimit && IsDigit(key[i]); ++i)
        minutes = minutes * 10.0f + static_cast<float>(key[i] - '0');
    char field[kFieldLimit + 1] = {};
    std::memcpy(field, value, value_length < kFieldLimit ? value_length : kFieldLimit);
    const char* first = field;
    const char* last = field + std::strlen(field);
    if (*first == '+' && first[1] != '-') ++first;
    float seconds = 0;
    if (std::from_chars(first, last, seconds, std::chars_format::general).ec != std::errc())
        seconds = 0;
    const float total = minutes * 6000.0f + seconds * 100.0f;
    if (!std::isfinite(total) || total < 0.0f || total >= 4294967296.0f) return false;
    *hundredths = static_cast<uint32_t>(total);
    return true;
}

// Splits the bracket under the cursor into key and value and reports it.
// Brackets without a ":" or with an empty value are no tags.
void ScanTag(LrcSource* source, bool timed) {
    LrcParserCallbacks* cb = source->callbacks;
    const char* key = source->cursor;
    const char* p = key;
    while (*p && *p != ':' && *p != ']') ++p;
    if (*p != ':') {
        source->cursor = p;
        return;
    }
    const size_t key_length = TrimmedLength(key, p);
    ++p;
    while (IsBlank(*p)) ++p;
    const char* value = p;
    while (*p && *p != ']') ++p;
    if (!*p) {
        source->cursor = p;
        return;
    }
    source->cursor = p + 1;
    const size_t value_length = TrimmedLength(value, p);
    if (value_length == 0) return;
    if (!timed) {
        if (cb->id_tag) cb->id_tag(cb, key, key_length, value, value_length);
        return;
    }
    uint32_t hundredths = 0;
    if (TimeFromFields(key, key_length, value, value_length, &hundredths) && cb->time_tag)
        cb->time_tag(cb, hundredths);
}

}  // namespace

LrcSource* lrc_source_from_file(const char* path) {
    if (!path) return nullptr;
    // A named pipe or device would block the reader: only regular files open.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || static_cast<unsigned long long>(info.st_size) > kLrcMaxFileSize) {
        std::fclose(file);
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    char* text = new char[size + 1];
    // The file may shrink between the size and the read: end the text after
    // what was actually read.
    const size_t got = std::fread(text, 1, size, file);
    std::fclose(file);
    text[got] = '\0';
    auto* source = new LrcSource;
    source->owned = 1;
    source->text = source->cursor = text;
    source->length = got;
    return source;
}

LrcSource* lrc_source_from_buffer(const char* text) {
    if (!text) return nullptr;
    auto* source = new LrcSource;
    source->text = source->cursor = text;
    source->length = std::strlen(text);
    return source;
}

void lrc_source_free(LrcSource* source) {
    if (!source) return;
    if (source->owned) delete[] source->text;
    delete source;
}

int lrc_run_parser(LrcSource* source, LrcParserCallbacks* callbacks) {
    if (!source || !callbacks) return 1;
    source->callbacks = callbacks;
    source->cursor = source->text;
    if (callbacks->begin) callbacks->begin(callbacks, source->text);
    for (;;) {
        const char* p = source->cursor;
        const char c = *p;
        if (c == '\0') {
            if (callbacks->end) callbacks->end(callbacks);
            break;
        }
        if (IsBlank(c)) {
            source->cursor = p + 1;
        } else if (c == '\r' || c == '\n') {
            while (*p == '\r' || *p == '\n') ++p;
            source->cursor = p;
        } else if (c == '[') {
            ++p;
            while (IsBlank(*p)) ++p;
            source->cursor = p;
            ScanTag(source, IsDigit(*p));
        } else if (c == ']') {
            source->cursor = p + 1;
        } else {
            const char* end = p;
            while (*end && *end != '\n' && *end != '[' && !IsLoneCr(end)) ++end;
            const size_t length = TrimmedLength(p, end);
            if (callbacks->text) callbacks->text(callbacks, p, length);
            source->cursor = end;
        }
    }
    return 0;
}

namespace {

struct Builder {
    LrcParserCallbacks table;  // first, so the table pointer is the builder's
    LrcDocument* document = nullptr;
    std::vector<uint32_t> pending;
};

Builder* AsBuilder(LrcParserCallbacks* table) { return reinterpret_cast<Builder*>(table); }

int BuilderBegin(LrcParserCallbacks* table, const char* text) {
    Builder* b = AsBuilder(table);
    delete b->document;
    b->pending.clear();
    b->document = new LrcDocument;
    const size_t length = std::strlen(text);
    b->document->storage.reset(new char[length + 1]);
    std::memcpy(b->document->storage.get(), text, length + 1);
    b->document->original = text;
    b->document->length = length;
    return 0;
}

int BuilderIdTag(LrcParserCallbacks* table, const char* key, size_t key_length, const char* value,
                 size_t value_length) {
    Builder* b = AsBuilder(table);
    if (!b->document) return 0;
    const char* k = b->document->Keep(key, key_length);
    const char* v = b->document->Keep(value, value_length);
    b->document->tags.push_front({k, v});
    return 0;
}

int BuilderTimeTag(LrcParserCallbacks* table, uint32_t hundredths) {
    AsBuilder(table)->pending.push_back(hundredths);
    return 0;
}

int BuilderText(LrcParserCallbacks* table, const char* text, size_t length) {
    Builder* b = AsBuilder(table);
    if (!b->document || b->pending.empty()) return 0;
    const char* kept = b->document->Keep(text, length);
    // The pending list is newest first, so its lines go in from the last one.
    for (auto it = b->pending.rbegin(); it != b->pending.rend(); ++it)
        b->document->lines.emplace(*it, kept);
    b->pending.clear();
    return 0;
}

int BuilderEnd(LrcParserCallbacks* table) {
    Builder* b = AsBuilder(table);
    if (b->document) b->document->original = nullptr;  // the scanned text may go now
    return 0;
}

int BuilderRelease(LrcParserCallbacks* table) {
    Builder* b = AsBuilder(table);
    lrc_free(b->document);
    delete b;
    return 0;
}

}  // namespace

LrcParserCallbacks* lrc_builder_new() {
    auto* b = new Builder;
    b->table.begin = BuilderBegin;
    b->table.id_tag = BuilderIdTag;
    b->table.time_tag = BuilderTimeTag;
    b->table.text = BuilderText;
    b->table.end = BuilderEnd;
    b->table.release = BuilderRelease;
    return &b->table;
}

LrcDocument* lrc_builder_take_document(LrcParserCallbacks* builder) {
    if (!builder) return nullptr;
    Builder* b = AsBuilder(builder);
    LrcDocument* document = b->document;
    b->document = nullptr;
    if (document) document->original = nullptr;
    return document;
}

LrcDocument* lrc_parse_source(LrcSource* source) {
    if (!source) return nullptr;
    LrcParserCallbacks* builder = lrc_builder_new();
    LrcDocument* document = nullptr;
    if (lrc_run_parser(source, builder) == 0) document = lrc_builder_take_document(builder);
    builder->release(builder);
    lrc_source_free(source);
    return document;
}

LrcDocument* lrc_parse_file(const char* path) { return lrc_parse_source(lrc_source_from_file(path)); }

LrcDocument* lrc_parse_buffer(const char* text) {
    return lrc_parse_source(lrc_source_from_buffer(text));
}

int lrc_walk(const LrcDocument* document, LrcParserCallbacks* callbacks) {
    if (!document || !callbacks) return 0;
    for (const LrcTag& tag : document->tags)
        if (callbacks->id_tag)
            callbacks->id_tag(callbacks, tag.key, std::strlen(tag.key), tag.value, std::strlen(tag.value));
    for (const auto& [time, text] : document->lines) {
        if (callbacks->time_tag) callbacks->time_tag(callbacks, time);
        if (callbacks->text) callbacks->text(callbacks, text, std::strlen(text));
    }
    return 0;
}

void lrc_free(LrcDocument* document) { delete document; }

}  // namespace lyrics
