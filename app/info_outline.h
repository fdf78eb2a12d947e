// The outline of an INFO text (the list registry's format) as Boost's INFO
// reader takes it, line by line: the places where every block opened so far is
// closed again, so that the text cut there still reads, and the first line the
// program refuses before the reader sees it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvo {

class InfoOutline {
public:
    InfoOutline(std::string_view text, int max_depth);

    // The first line (counted from 1) that opens a block deeper than
    // max_depth, holds a directive ("#include" would read any file), or has a
    // brace the reader would refuse; 0 when there is none. The outline ends
    // there.
    size_t refused_line() const { return refused_line_; }

    // The length of the longest run of whole lines before line `line` that
    // closes every block it opens (0 when there is none).
    size_t CutBefore(size_t line) const;

    // The length of the shortest run of whole lines up to and with line
    // `line` that closes every block it opens; the text's whole length when
    // there is none.
    size_t CutThrough(size_t line) const;

private:
    struct Cut {
        size_t line;    // the last line of the run
        size_t length;  // bytes up to and with that line's end
    };
    void Follow(std::string_view text, int max_depth);

    std::vector<Cut> cuts_;
    size_t refused_line_ = 0;
    size_t text_length_ = 0;
};

}  // namespace orvo
