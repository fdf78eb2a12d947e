#include "core/list_file.h"

#include <charconv>

#include "base/string_conversions.h"
#include "core/leading_number.h"
#include "core/text_lines.h"
#include "platform/text_encoding.h"

namespace orvo {

namespace {

constexpr std::string_view kEscapedMark = "%";

bool NeedsEscape(std::string_view field) { return field.find_first_of("|\r\n") != std::string_view::npos; }

std::string Escape(std::string_view field) {
    std::string out;
    for (char c : field) {
        switch (c) {
            case '%': out += "%25"; break;
            case '|': out += "%7C"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size()) {
            const std::string_view code = field.substr(i + 1, 2);
            const char c = code == "25" ? '%' : code == "7C" ? '|' : code == "0D" ? '\r' : code == "0A" ? '\n' : 0;
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t bar = line.find('|');
        fields.push_back(line.substr(0, bar));
        if (bar == std::string_view::npos) break;
        line.remove_prefix(bar + 1);
    }
    return fields;
}

// Text fields are shown, not opened: one that is no UTF-8 (a title typed in
// a GBK editor) is read as a name is shown. File names (netbase::Utf8ToWide)
// keep every byte, so that the entry still names its file.
std::wstring Wide(std::string_view utf8) { return platform::LegacyNameToWide(utf8); }

// Whether the entry written back would differ in more than its form: fields
// beyond the eighth are dropped, and text fields that are no UTF-8 (all but
// the two file names) are changed.
bool IsLossy(const std::vector<std::string_view>& fields, bool escaped) {
    if (fields.size() > (escaped ? 9u : 8u)) return true;
    for (size_t i = 1; i < 8 && i < fields.size(); ++i)
        if (i != 4 && !netbase::IsValidUtf8(fields[i])) return true;
    return false;
}

}  // namespace

std::string FormatDuration(double seconds) {
    // As "%.6g" in the C locale, without a stream per line.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string FormatListLine(const ListFileEntry& entry) {
    const std::string texts[] = {
        netbase::WideToUtf8(entry.path),    netbase::WideToUtf8(entry.title),   netbase::WideToUtf8(entry.artist),
        netbase::WideToUtf8(entry.album),   netbase::WideToUtf8(entry.lrcfile), netbase::WideToUtf8(entry.url),
    };
    bool escaped = false;
    for (const auto& text : texts) escaped = escaped || NeedsEscape(text);
    std::string line;
    for (const auto& text : texts) {
        line += escaped ? Escape(text) : text;
        line += '|';
    }
    line += FormatDuration(entry.duration);
    line += '|';
    line += std::to_string(entry.id);
    if (escaped) {
        line += '|';
        line += kEscapedMark;
    }
    line += "\r\n";
    return line;
}

std::vector<ListFileEntry> ParseListFile(std::string_view bytes, bool* damaged) {
    std::vector<ListFileEntry> entries;
    bool damage = false;
    while (!bytes.empty()) {
        const std::string_view line = NextLine(&bytes);
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = SplitFields(line);
        // Lines of the plain form always end with the id, a number, so the
        // mark cannot be mistaken for one of their fields.
        const bool escaped = fields.size() == 9 && fields[8] == kEscapedMark;
        if (IsLossy(fields, escaped)) damage = true;
        // A hand-edited line may stop early: the fields it lacks are empty.
        auto field = [&](size_t i) {
            if (i >= fields.size()) return std::string();
            return escaped ? Unescape(fields[i]) : std::string(fields[i]);
        };
        auto text = [&](size_t i) { return Wide(field(i)); };
        ListFileEntry entry;
        entry.path = netbase::Utf8ToWide(field(0));
        entry.title = text(1);
        entry.artist = text(2);
        entry.album = text(3);
        entry.lrcfile = netbase::Utf8ToWide(field(4));
        entry.url = text(5);
        if (fields.size() >= 7) entry.duration = LeadingDouble(Wide(fields[6]).c_str());
        if (fields.size() >= 8) entry.id = LeadingInt(Wide(fields[7]).c_str());
        entries.push_back(std::move(entry));
    }
    if (damaged) *damaged = damage;
    return entries;
}

}  // namespace orvo
