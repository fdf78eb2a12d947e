/*
 * Tests BitmapToRegion, which makes a region of the pixels that differ from a key colour, and
 * StretchRegion, which fits a region to a new size. The bitmaps are mostly drawn as rows of
 * letters, with m for the key colour, and Rects reads the result back as a list. Those lists rely
 * on the form GDI keeps regions in: bands from top to bottom, rectangles left to right within a
 * band, and equal neighbouring bands merged. The tests own the regions and bitmaps they get and
 * delete them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "skin/region_routines.h"
#include "tests/skin/skin_test_util.h"

using namespace platform;
using namespace Skin;
using skin_test::MakeBitmap;

namespace {

const COLORREF kKey = RGB(255, 0, 255);

std::vector<RECT> Rects(HRGN rgn) {
    // The first call, with no buffer, returns the bytes needed; the second fills them with a
    // header followed by nCount rectangles.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<char> buf(size);
    GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(buf.data()));
    RGNDATAHEADER h;
    std::memcpy(&h, buf.data(), sizeof h);
    std::vector<RECT> out(h.nCount);
    std::memcpy(out.data(), buf.data() + sizeof h, out.size() * sizeof(RECT));
    return out;
}

HRGN RegionOf(std::initializer_list<RECT> rects) {
    // CombineRgn needs an existing destination, which may also be one of its sources. An empty
    // list gives an empty region; the caller deletes the result.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rc : rects) {
        HRGN p = CreateRectRgnIndirect(&rc);
        CombineRgn(r, r, p, RGN_OR);
        DeleteObject(p);
    }
    return r;
}

}  // namespace

TEST(BitmapToRegion, NotchesAreCutOut) {
    HBITMAP bmp = MakeBitmap({"mmaaam", "maaaaa", "aaaaaa", "aaaamm"});
    HRGN rgn = BitmapToRegion(bmp, kKey, 0, nullptr);
    ASSERT_NE(rgn, nullptr);
    // Right and bottom edges are exclusive: the first row is opaque in columns 2 to 4, which gives
    // {2, 0, 5, 1}.
    EXPECT_EQ(Rects(rgn), (std::vector<RECT>{{2, 0, 5, 1}, {1, 1, 6, 2}, {0, 2, 6, 3}, {0, 3, 4, 4}}));
    DeleteObject(rgn);
    // A sub-rectangle: coordinates from its top-left corner.
    RECT sub{1, 1, 6, 4};
    rgn = BitmapToRegion(bmp, kKey, 0, &sub);
    // From column 1 on, rows 1 and 2 are both opaque across all five columns, so they merge into
    // one rectangle two rows high.
    EXPECT_EQ(Rects(rgn), (std::vector<RECT>{{0, 0, 5, 2}, {0, 2, 3, 3}}));
    DeleteObject(rgn);
    DeleteObject(bmp);
}

TEST(BitmapToRegion, AllKeyGivesAnEmptyRegionAndNullBitmapGivesNull) {
    HBITMAP bmp = MakeBitmap({"mmm", "mmm"});
    HRGN rgn = BitmapToRegion(bmp, kKey, 0, nullptr);
    // An all-key bitmap gives a valid region that is empty and still has to be deleted; null is
    // kept for having no bitmap.
    ASSERT_NE(rgn, nullptr);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
    DeleteObject(rgn);
    DeleteObject(bmp);
    EXPECT_EQ(BitmapToRegion(nullptr, kKey, 0, nullptr), nullptr);
}

TEST(BitmapToRegion, LikeChannelsAreComparedExactly) {
    // Key pure red: blue pixels are opaque, red ones transparent, as the
    // colour-keyed blit draws them; a near-red pixel is opaque too.
    HBITMAP bmp = MakeBitmap({"ruar"});
    // A COLORREF has red in its low byte where a 32-bit pixel has blue. Compared unconverted, the
    // red key would match the blue pixels instead.
    HRGN rgn = BitmapToRegion(bmp, RGB(255, 0, 0), 0, nullptr);
    EXPECT_EQ(Rects(rgn), (std::vector<RECT>{{1, 0, 3, 1}}));
    DeleteObject(rgn);
    // A tolerance widens each channel's range upwards.
    HBITMAP grey = CreateBitmap(3, 1, 1, 32, std::vector<uint32_t>{0x101010, 0x141414, 0x181818}.data());
    // Each channel matches from 0x10 to 0x14 inclusive, so the second pixel is still transparent
    // and only 0x18 is opaque.
    rgn = BitmapToRegion(grey, RGB(0x10, 0x10, 0x10), RGB(4, 4, 4), nullptr);
    EXPECT_EQ(Rects(rgn), (std::vector<RECT>{{2, 0, 3, 1}}));
    DeleteObject(rgn);
    DeleteObject(grey);
    DeleteObject(bmp);
}

TEST(BitmapToRegion, RectangleBeyondTheBitmapIsCutToIt) {
    HBITMAP bmp = MakeBitmap({"am", "ma"});
    RECT huge{-2, -1, 100000, 100000};
    HRGN rgn = BitmapToRegion(bmp, kKey, 0, &huge);
    ASSERT_NE(rgn, nullptr);
    // Still relative to the rectangle asked for.
    EXPECT_EQ(Rects(rgn), (std::vector<RECT>{{2, 1, 3, 2}, {3, 2, 4, 3}}));
    DeleteObject(rgn);
    RECT outside{10, 10, 20, 20};
    rgn = BitmapToRegion(bmp, kKey, 0, &outside);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
    DeleteObject(rgn);
    DeleteObject(bmp);
}

TEST(BitmapToRegion, ManyRectanglesAreGatheredInBlocks) {
    // A 100 x 60 checkerboard: 3000 one-pixel rectangles.
    std::vector<std::string> rows;
    for (int y = 0; y < 60; ++y) {
        rows.emplace_back();
        // Opaque where x + y is even. No two opaque pixels share an edge, so nothing can merge and
        // the count is exact.
        for (int x = 0; x < 100; ++x) rows.back() += (x + y) % 2 ? 'm' : 'a';
    }
    HBITMAP bmp = MakeBitmap(rows);
    HRGN rgn = BitmapToRegion(bmp, kKey, 0, nullptr);
    EXPECT_EQ(Rects(rgn).size(), 3000u);
    EXPECT_TRUE(PtInRegion(rgn, 0, 0));
    EXPECT_FALSE(PtInRegion(rgn, 1, 0));
    EXPECT_TRUE(PtInRegion(rgn, 99, 59));
    DeleteObject(rgn);
    DeleteObject(bmp);
}

TEST(StretchRegion, SameSizeIsAnEqualCopy) {
    HRGN shape = RegionOf({{3, 0, 20, 3}, {0, 3, 20, 20}});
    HRGN copy = StretchRegion(shape, 20, 20);
    ASSERT_NE(copy, nullptr);
    // Even with nothing to stretch the result is a new handle, and the caller deletes both.
    EXPECT_NE(copy, shape);
    EXPECT_TRUE(EqualRgn(copy, shape));
    DeleteObject(copy);
    DeleteObject(shape);
}

TEST(StretchRegion, NotchesKeepTheirSizeAndFollowTheirEdges) {
    // 20 x 20 with notches: top-left 3x3 (stays), top-right 3x3 (follows the
    // right edge), bottom-right 3x3 (right and bottom), left edge at y 12..15
    // (follows the bottom), and a hole in the middle (stays).
    HRGN full = CreateRectRgn(0, 0, 20, 20);
    HRGN holes = RegionOf({{0, 0, 3, 3}, {17, 0, 20, 3}, {17, 17, 20, 20}, {0, 12, 2, 15}, {8, 8, 10, 10}});
    CombineRgn(full, full, holes, RGN_DIFF);
    // The size grows by 10 across and 5 down. The right notches move from x 17 to 27, and the left
    // one from y 12 to 17, while the hole at 8 keeps its place.
    HRGN big = StretchRegion(full, 30, 25);
    HRGN expect = CreateRectRgn(0, 0, 30, 25);
    HRGN moved = RegionOf({{0, 0, 3, 3}, {27, 0, 30, 3}, {27, 22, 30, 25}, {0, 17, 2, 20}, {8, 8, 10, 10}});
    CombineRgn(expect, expect, moved, RGN_DIFF);
    EXPECT_TRUE(EqualRgn(big, expect));
    RECT box;
    GetRgnBox(big, &box);
    EXPECT_EQ(box, (RECT{0, 0, 30, 25}));
    for (HRGN h : {full, holes, big, expect, moved}) DeleteObject(h);
}
