// orvo-lrc [--at SECONDS]... FILE
// Prints each loaded line as "SECONDS<TAB>TEXT", then for every --at the line
// current at that position as "at<TAB>SECONDS<TAB>INDEX". Exit 1 with "no lines"
// when nothing loaded, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lyrics/lyric_line.h"
#include "tools/lyric_lines_output.h"

int main(int argc, char** argv) {
    std::vector<double> positions;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const double at = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end) {
                std::fprintf(stderr, "orvo-lrc: bad position %s\n", argv[i]);
                return 2;
            }
            positions.push_back(at);
        } else if (path.empty() && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: orvo-lrc [--at SECONDS]... FILE\n");
        return 2;
    }
    std::deque<lyrics::LyricLine> lines;
    if (!lyrics::load_lrc_lines(path, &lines)) {
        std::printf("no lines\n");
        return 1;
    }
    PrintLyricLines(lines);
    for (double at : positions) PrintLineAt(lines, at);
    return 0;
}
