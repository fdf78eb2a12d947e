#include "app/info_outline.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace orvo {

namespace {

// The reader's blanks: ASCII white space only.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void SkipBlanks(const char*& text) {
    while (IsBlank(*text)) ++text;
}

// A word runs to a blank, a ";" or the line's end.
void SkipWord(const char*& text) {
    while (!IsBlank(*text) && *text != ';' && *text != '\0') ++text;
}

// A quoted string from its opening quote; false when it is not closed on the
// line. `continued` is set when a "\" after it carries the value on to the
// next line; `may_continue` false makes that an error (keys never continue).
bool SkipString(const char*& text, bool may_continue, bool* continued) {
    ++text;
    bool escaped = false;
    while ((escaped || *text != '"') && *text != '\0') {
        escaped = !escaped && *text == '\\';
        ++text;
    }
    if (*text != '"') return false;
    ++text;
    SkipBlanks(text);
    *continued = false;
    if (*text != '\\') return true;
    if (!may_continue) return false;
    ++text;
    SkipBlanks(text);
    *continued = *text == '\0' || *text == ';';
    return *continued;
}

}  // namespace

InfoOutline::InfoOutline(std::string_view text, int max_depth) : text_length_(text.size()) {
    Follow(text, max_depth);
}

size_t InfoOutline::CutBefore(size_t line) const {
    const auto after = std::lower_bound(cuts_.begin(), cuts_.end(), line,
                                        [](const Cut& cut, size_t l) { return cut.line < l; });
    return after == cuts_.begin() ? 0 : std::prev(after)->length;
}

size_t InfoOutline::CutThrough(size_t line) const {
    const auto at = std::lower_bound(cuts_.begin(), cuts_.end(), line,
                                     [](const Cut& cut, size_t l) { return cut.line < l; });
    return at == cuts_.end() ? text_length_ : at->length;
}

// The reader's three states: a key is expected, its value may follow, or a
// value goes on after a "\" on the previous line.
void InfoOutline::Follow(std::string_view text, int max_depth) {
    enum class State { kKey, kData, kDataContinued };
    State state = State::kKey;
    bool has_last = false;  // a key was read since the last brace
    int depth = 0;
    size_t line_number = 0, start = 0;
    while (start < text.size() || (start == text.size() && line_number == 0)) {
        ++line_number;
        const size_t end = std::min(text.find('\n', start), text.size());
        // As the reader sees it: up to the first zero byte.
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        const char* p = line.c_str();
        bool refused = false;
        SkipBlanks(p);
        if (*p == '#') refused = true;
        while (!refused) {
            SkipBlanks(p);
            if (*p == '\0' || *p == ';') {
                if (state == State::kData) state = State::kKey;
                break;
            }
            if (state == State::kDataContinued) {
                bool continued = false;
                refused = *p != '"' || !SkipString(p, true, &continued);
                state = continued ? State::kDataContinued : State::kKey;
            } else if (*p == '{') {
                refused = (state == State::kKey && !has_last) || ++depth > max_depth;
                ++p;
                has_last = false;
                state = State::kKey;
            } else if (*p == '}') {
                refused = depth == 0;
                --depth;
                ++p;
                has_last = false;
                state = State::kKey;
            } else if (state == State::kKey) {
                bool continued = false;
                if (*p == '"') refused = !SkipString(p, false, &continued);
                else SkipWord(p);
                has_last = true;
                state = State::kData;
            } else {
                bool continued = false;
                if (*p == '"') refused = !SkipString(p, true, &continued);
                else SkipWord(p);
                state = continued ? State::kDataContinued : State::kKey;
            }
        }
        if (refused) {
            refused_line_ = line_number;
            return;
        }
        if (depth == 0 && state != State::kDataContinued) cuts_.push_back({line_number, std::min(start, text.size())});
    }
}

}  // namespace orvo
