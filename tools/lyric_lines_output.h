// How the lyrics tools print loaded lines and the line current at a position:
// "SECONDS<TAB>TEXT" and "at<TAB>SECONDS<TAB>INDEX", UTF-8.
#pragma once

#include <cstdio>
#include <deque>

#include "base/string_conversions.h"
#include "lyrics/lyric_line.h"

inline void PrintLyricLines(const std::deque<lyrics::LyricLine>& lines) {
    for (const auto& line : lines)
        std::printf("%.2f\t%s\n", line.seconds, netbase::WideToUtf8(line.text).c_str());
}

inline void PrintLineAt(const std::deque<lyrics::LyricLine>& lines, double seconds) {
    std::printf("at\t%.2f\t%zu\n", seconds, lyrics::lyric_line_at(lines, seconds));
}
