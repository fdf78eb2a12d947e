/*
 * Writes BMP files into a temporary directory, loads them through LoadImageW and reads the result
 * back through a memory DC. One test builds a small image at several depths and in both row
 * orders, and compares size and pixels with the lists they were made from. The other hands over
 * paths that hold no usable bitmap and expects a null handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Widens byte by byte, with no decoding, so it suits ASCII paths.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// 0x00RRGGBB to COLORREF.
COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

}  // namespace

TEST(BitmapFile, LoadsEveryDepthIntoColourPixels) {
    const std::string dir = orvo_test::TempDir("gdi_bmp");
    // 5 x 3, two colours for 1 bit, a few more for the others.
    const std::vector<uint32_t> two = {0xFF00FF, 0x000000, 0xFF00FF, 0x000000, 0xFF00FF,
                                       0x000000, 0xFF00FF, 0xFF00FF, 0xFF00FF, 0x000000,
                                       0xFF00FF, 0xFF00FF, 0x000000, 0x000000, 0x000000};
    const std::vector<uint32_t> many = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000,
                                        0xFF00FF, 0x08FC10, 0xF80800, 0x102030, 0x204060,
                                        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    // Width 5 makes rows need padding in the file: at 24 bits, 15 bytes become 16.
    struct Case {
        int bpp;
        bool top_down;
        const std::vector<uint32_t>* pixels;
    } cases[] = {{1, false, &two}, {4, false, &many}, {8, false, &many}, {8, true, &many},
                 {16, false, &two}, {24, false, &many}, {24, true, &many}, {32, false, &many}};
    for (const Case& c : cases) {
        const std::vector<uint32_t>& px = *c.pixels;
        const std::string path = dir + "/d" + std::to_string(c.bpp) + (c.top_down ? "t" : "") + ".bmp";
        orvo_test::WriteFileBytes(path, orvo_test::MakeBmp(5, 3, c.bpp, px, c.top_down));
        // Zero width and height ask for the file's own size. LR_LOADTRANSPARENT must leave the
        // colours alone here, as the checks below expect the file's pixels.
        HBITMAP bmp = LoadImageW(nullptr, Wide(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_LOADTRANSPARENT);
        ASSERT_NE(bmp, nullptr) << path;
        BITMAP info;
        GetObjectW(bmp, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 5);
        EXPECT_EQ(info.bmHeight, 3);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bmp);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // 5-6-5 pixels widen by shifting: 31 red becomes 248.
                const uint32_t want = c.bpp == 16 ? px[y * 5 + x] & 0xF8FCF8 : px[y * 5 + x];
                EXPECT_EQ(GetPixel(dc, x, y), Ref(want)) << path << " " << x << "," << y;
            }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bmp);
    }
}

TEST(BitmapFile, RefusesWhatIsNotABitmapFile) {
    const std::string dir = orvo_test::TempDir("gdi_bmp_bad");
    orvo_test::WriteFileBytes(dir + "/junk.bmp", "BM this is not a bitmap");
    std::string truncated = orvo_test::MakeBmp(4, 4, 24, std::vector<uint32_t>(16, 0x123456));
    // The pixels need 4 * 4 * 3 = 48 bytes and the BMP file header 14, so 60 bytes cannot hold
    // them.
    truncated.resize(60);
    orvo_test::WriteFileBytes(dir + "/short.bmp", truncated);
    // /dev/zero has no end, so a loader that first read to the end of the file would hang.
    for (const std::string& p : {dir + "/missing.bmp", dir + "/junk.bmp", dir + "/short.bmp", dir, std::string("/dev/zero")})
        EXPECT_EQ(LoadImageW(nullptr, Wide(p).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr) << p;
}
