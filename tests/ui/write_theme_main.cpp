// Writes the frame tests' theme into a folder (for orvo-frame by hand).
#include <cstdio>

#include "tests/ui/frame_theme.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame-test-theme DIR\n");
        return 2;
    }
    std::printf("%s/theme.conf\n", frame_test::WriteFrameTheme(argv[1]).c_str());
    return 0;
}
