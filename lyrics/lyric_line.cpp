/*
 * Turns an LRC file into timed lines and finds the line current at a playback position. The loader
 * parses the file into a document, then walks it with callbacks: a time tag appends a line, and
 * the text that follows fills it.
 */
#include "lyrics/lyric_line.h"

#include <algorithm>
#include <string_view>

#include "base/string_conversions.h"
#include "lyrics/lrc.h"

namespace lyrics {

namespace {

// Walks a document into a line list; texts are decoded in the encoding chosen
// once for the whole file.
struct LineListSink {
    LrcParserCallbacks table;  // first, so the table pointer is the sink's
    std::deque<LyricLine>* lines = nullptr;
    bool utf8 = false;
};

LineListSink* AsSink(LrcParserCallbacks* table) { return reinterpret_cast<LineListSink*>(table); }

int SinkTimeTag(LrcParserCallbacks* table, uint32_t hundredths) {
    // 1234 hundredths become 12.34 seconds; the text stays empty until SinkText fills it.
    AsSink(table)->lines->push_back({hundredths / 100.0, {}});
    return 0;
}

int SinkText(LrcParserCallbacks* table, const char* text, size_t length) {
    LineListSink* sink = AsSink(table);
    // Text ahead of the first time tag has no line to go to and is dropped; back() needs a
    // non-empty list.
    if (sink->lines->empty()) return 0;
    if (length > 0 && text[length - 1] == '\r') --length;
    const std::string bytes(text, length);
    sink->lines->back().text = sink->utf8 ? netbase::Utf8ToWide(bytes) : netbase::GbkToWide(bytes);
    return 0;
}

bool StartsWithBom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

bool load_lrc_lines(const std::string& path, std::deque<LyricLine>* lines) {
    lines->clear();
    LrcSource* source = lrc_source_from_file(path.c_str());
    if (!source) return false;
    if (source->length == 0) {
        lrc_source_free(source);
        return false;
    }
    LineListSink sink;
    sink.table.time_tag = SinkTimeTag;
    sink.table.text = SinkText;
    sink.lines = lines;
    const std::string_view whole(source->text, source->length);
    sink.utf8 = StartsWithBom(whole) || netbase::IsValidUtf8(whole);
    LrcParserCallbacks* builder = lrc_builder_new();
    // When parsing fails the list stays empty as cleared above, so the result is false.
    if (lrc_run_parser(source, builder) == 0) {
        LrcDocument* document = lrc_builder_take_document(builder);
        lrc_walk(document, &sink.table);
        lrc_free(document);
    }
    lrc_source_free(source);
    builder->release(builder);
    return !lines->empty();
}

size_t lyric_line_at(const std::deque<LyricLine>& lines, double seconds) {
    // Binary search, so the times must ascend. With lines at 10 and 20, position 20 finds index 1
    // and returns 0, while 20.5 finds the end and returns 1.
    auto first = std::lower_bound(lines.begin(), lines.end(), seconds,
                                  [](const LyricLine& line, double s) { return line.seconds < s; });
    // Also taken for an empty list, so 0 is not proof that a line exists.
    if (first == lines.begin()) return 0;
    return static_cast<size_t>(first - lines.begin()) - 1;
}

}  // namespace lyrics
