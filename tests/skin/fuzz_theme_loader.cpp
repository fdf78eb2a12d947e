// Fuzzes the theme loader with whole theme files. The bitmap a theme names is
// looked up beside the file, where one small bitmap "parts.bmp" waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "skin/theme_loader.h"

namespace {

std::string Folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/orvo-fuzz-theme-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) std::abort();
        std::string d = made;
        // A 2 x 2 24-bit bitmap: magenta, green / blue, magenta.
        static const unsigned char bmp[] = {
            'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
            0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0,
        };
        FILE* f = std::fopen((d + "/parts.bmp").c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bmp, 1, sizeof bmp, f);
        std::fclose(f);
        // Cleared at exit from a copy: the string itself is gone by then.
        static char made_dir[sizeof tmpl];
        std::memcpy(made_dir, tmpl, sizeof tmpl);
        std::atexit([] {
            std::remove((std::string(made_dir) + "/parts.bmp").c_str());
            std::remove((std::string(made_dir) + "/theme.conf").c_str());
            ::rmdir(made_dir);
        });
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/theme.conf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Skin::ThemeData theme;
    Skin::LoadThemeFile(theme, path.c_str());
    return 0;
}
