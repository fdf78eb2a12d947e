// Fuzzes BMP loading: whatever a theme's bitmap file holds must load or be
// refused without reading or writing out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        std::string p = "/tmp/orvo-fuzz-bmp-" + std::to_string(getpid()) + ".bmp";
        std::atexit([] { std::remove(("/tmp/orvo-fuzz-bmp-" + std::to_string(getpid()) + ".bmp").c_str()); });
        return p;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::wstring wide(path.begin(), path.end());
    platform::HBITMAP bmp = platform::LoadImageW(nullptr, wide.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                                 platform::LR_LOADFROMFILE);
    if (bmp) {
        // Read every pixel through a DC, as the skin does.
        platform::HDC dc = platform::CreateCompatibleDC(nullptr);
        platform::HGDIOBJ old = platform::SelectObject(dc, bmp);
        platform::BITMAP info;
        platform::GetObjectW(bmp, sizeof info, &info);
        uint32_t sum = 0;
        for (int y = 0; y < info.bmHeight && y < 64; ++y)
            for (int x = 0; x < info.bmWidth && x < 64; ++x) sum += platform::GetPixel(dc, x, y);
        platform::SelectObject(dc, old);
        platform::DeleteDC(dc);
        platform::DeleteObject(bmp);
        if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads from being optimised away
    }
    return 0;
}
