// One line of loaded lyrics, and the loader that fills a line list from a file.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace lyrics {

struct LyricLine {
    double seconds = 0;  // from the start of the track
    std::wstring text;
};

// Replaces `lines` with the lines of the LRC file at `path` (UTF-8 bytes),
// ascending in time. Texts are UTF-8 when the file starts with a byte order
// mark or is valid UTF-8 as a whole, else GBK. False when no line loaded:
// missing, empty, not a regular file, too large, or no timed text.
bool load_lrc_lines(const std::string& path, std::deque<LyricLine>* lines);

// The line current at `seconds`: a line becomes current once the position has
// passed its time; before the first line it is 0, after the last the last.
size_t lyric_line_at(const std::deque<LyricLine>& lines, double seconds);

}  // namespace lyrics
