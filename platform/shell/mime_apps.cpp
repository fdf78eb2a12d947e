#include "platform/shell/mime_apps.h"

#include <vector>

namespace platform::mimeapps {
namespace {

struct Line {
    size_t begin = 0;  // first byte
    size_t end = 0;    // one past the last byte, line break included
    std::string_view content;  // without the line break (and a CR before it)
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t newline = text.find('\n', pos);
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view content = text.substr(pos, (newline == std::string_view::npos ? end : newline) - pos);
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        lines.push_back({pos, end, content});
        pos = end;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsGroupHeader(std::string_view content) { return !content.empty() && content.front() == '['; }
bool IsDefaultGroup(std::string_view content) { return Trim(content) == kDefaultGroup; }

// The value of a "KEY=VALUE" line for `type`, or nothing for any other line.
std::optional<std::string_view> ValueFor(std::string_view content, std::string_view type) {
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos || Trim(content.substr(0, equals)) != type) return std::nullopt;
    return Trim(content.substr(equals + 1));
}

// The index of TYPE's first line in the default group(s), or -1.
int FindDefaultLine(const std::vector<Line>& lines, std::string_view type) {
    bool in_default = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = lines[i].content;
        if (IsGroupHeader(content)) {
            in_default = IsDefaultGroup(content);
        } else if (in_default && ValueFor(content, type)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The line break the file already uses, so an added line matches its
// neighbours.
std::string_view LineBreakOf(std::string_view text) {
    const size_t newline = text.find('\n');
    return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace

std::optional<std::string> DefaultValue(std::string_view text, std::string_view type) {
    const std::vector<Line> lines = SplitLines(text);
    const int index = FindDefaultLine(lines, type);
    if (index < 0) return std::nullopt;
    return std::string(*ValueFor(lines[static_cast<size_t>(index)].content, type));
}

std::string FirstEntry(std::string_view value) { return std::string(Trim(value.substr(0, value.find(';')))); }

bool RemoveDefault(std::string* text, std::string_view type, std::string_view desktop) {
    const std::vector<Line> lines = SplitLines(*text);
    const int index = FindDefaultLine(lines, type);
    if (index < 0) return false;
    const Line& line = lines[static_cast<size_t>(index)];
    if (FirstEntry(*ValueFor(line.content, type)) != desktop) return false;
    text->erase(line.begin, line.end - line.begin);
    return true;
}

void SetDefault(std::string* text, std::string_view type, std::string_view value) {
    const std::string line_break(LineBreakOf(*text));
    const std::string new_line = std::string(type) + "=" + std::string(value);
    const std::vector<Line> lines = SplitLines(*text);
    const int index = FindDefaultLine(lines, type);
    if (index >= 0) {
        const Line& line = lines[static_cast<size_t>(index)];
        text->replace(line.begin, line.content.size(), new_line);
        return;
    }
    // After the last non-blank line of the first default group.
    std::optional<size_t> insert_at;
    bool in_default = false;
    for (const Line& line : lines) {
        if (IsGroupHeader(line.content)) {
            if (in_default) break;
            in_default = IsDefaultGroup(line.content);
            if (in_default) insert_at = line.end;
        } else if (in_default && !Trim(line.content).empty()) {
            insert_at = line.end;
        }
    }
    if (!insert_at) {
        if (!text->empty() && text->back() != '\n') *text += line_break;
        if (!text->empty()) *text += line_break;
        *text += std::string(kDefaultGroup) + line_break + new_line + line_break;
        return;
    }
    std::string added = new_line + line_break;
    // The line that ends the group may lack its line break at the end of the file.
    if (*insert_at > 0 && (*text)[*insert_at - 1] != '\n') added = line_break + new_line;
    text->insert(*insert_at, added);
}

}  // namespace platform::mimeapps
