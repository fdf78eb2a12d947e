#include <gtest/gtest.h>

#include "skin/cache_dc.h"
#include "skin/draw_routines.h"
#include "tests/skin/skin_test_util.h"

using namespace platform;
using namespace Skin;
using skin_test::Art;
using skin_test::Canvas;
using skin_test::MakeBitmap;

namespace {

const COLORREF kKey = RGB(255, 0, 255);

// A cache holding a bitmap made from art, keyed on magenta.
std::unique_ptr<CCacheDC> CacheOf(const Art& art) {
    auto cache = std::make_unique<CCacheDC>();
    cache->Select(MakeBitmap(art), kKey);
    return cache;
}

// The nine-grid source: magenta top-left corner, every other piece its own colour.
const Art kGrid = {"mbc", "def", "ghi"};

AreaRecord Area(int16_t left, int16_t top) {
    AreaRecord a;
    a.rc = RECT{0, 0, 3, 3};
    a.step_left = a.step_right = left;
    a.step_top = a.step_bottom = top;
    return a;
}

}  // namespace

TEST(TransparentBlit, SameSizeLeavesKeyPixelsAlone) {
    Canvas dst(4, 3, '.');
    const size_t live = GdiLiveObjectCount();
    auto cache = CacheOf({"amb", "mcm"});
    EXPECT_TRUE(TransparentBlit(dst.dc(), 1, 1, 3, 2, cache->dc(), 0, 0, 3, 2, kKey));
    EXPECT_EQ(dst.Art(), (Art{"....", ".a.b", "..c."}));
    // The destination's colours are put back.
    EXPECT_EQ(GetBkColor(dst.dc()), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(dst.dc()), RGB(0, 0, 0));
    cache.reset();
    EXPECT_EQ(GdiLiveObjectCount(), live);  // temporaries and the cache's bitmap are gone
}

TEST(TransparentBlit, StretchedTwiceKeepsTheKeyExact) {
    auto cache = CacheOf({"am", "mc"});
    Canvas dst(4, 4);
    EXPECT_TRUE(TransparentBlit(dst.dc(), 0, 0, 4, 4, cache->dc(), 0, 0, 2, 2, kKey));
    EXPECT_EQ(dst.Art(), (Art{"aaww", "aaww", "wwcc", "wwcc"}));
}

TEST(TransparentBlit, RefusesBadArgumentsAndNeverDrawsOutsideTheSource) {
    auto cache = CacheOf({"ab"});
    Canvas dst(4, 1);
    EXPECT_FALSE(TransparentBlit(nullptr, 0, 0, 1, 1, cache->dc(), 0, 0, 1, 1, kKey));
    EXPECT_FALSE(TransparentBlit(dst.dc(), 0, 0, 1, 1, nullptr, 0, 0, 1, 1, kKey));
    for (auto [w, h, sw, sh] : {std::tuple{0, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, -3}})
        EXPECT_FALSE(TransparentBlit(dst.dc(), 0, 0, w, h, cache->dc(), 0, 0, sw, sh, kKey));
    // A source rectangle hanging off the bitmap: the part outside draws nothing.
    EXPECT_TRUE(TransparentBlit(dst.dc(), 0, 0, 4, 1, cache->dc(), -1, 0, 4, 1, kKey));
    EXPECT_EQ(dst.Art(), (Art{"wabw"}));
}

TEST(NineGrid, TheMarginsDecideThePieces) {
    auto cache = CacheOf(kGrid);
    struct Case {
        const char* name;
        int16_t left, top;
        Art expect;
    } cases[] = {
        // No margins: one stretched piece, nothing keyed.
        {"single", 0, 0, {"mmbc", "mmbc", "ddef", "gghi"}},
        // Top and bottom bands keyed, middle band stretched.
        {"horizontal bands", 0, 1, {"wwbc", "ddef", "ddef", "gghi"}},
        // Left and right bands keyed, middle band stretched.
        {"vertical bands", 1, 0, {"wbbc", "wbbc", "deef", "ghhi"}},
        // Corners keyed at their own size, edges and centre stretched.
        {"nine pieces", 1, 1, {"wbbc", "deef", "deef", "ghhi"}},
    };
    for (const Case& c : cases) {
        Canvas dst(4, 4);
        EXPECT_TRUE(DrawPartGrid(dst.dc(), *cache, Area(c.left, c.top), 0, 0, 4, 4, SRCCOPY)) << c.name;
        EXPECT_EQ(dst.Art(), c.expect) << c.name;
    }
    // Width and height 0 take the area's own size.
    Canvas own(4, 4);
    DrawPartGrid(own.dc(), *cache, Area(1, 1), 1, 1, 0, 0, SRCCOPY);
    EXPECT_EQ(own.Art(), (Art{"wwww", "wwbc", "wdef", "wghi"}));
    // The raster operation applies to the single piece only.
    Canvas anded(3, 3, 'w');
    DrawPartGrid(anded.dc(), *cache, Area(0, 0), 0, 0, 0, 0, SRCAND);
    EXPECT_EQ(anded.Art(), kGrid);
}

TEST(NineGrid, TransparentGridKeysEveryPiece) {
    auto cache = CacheOf({"mbm", "dmf", "mhm"});
    for (int16_t margin : {0, 1}) {
        Canvas dst(3, 3, '.');
        EXPECT_TRUE(DrawPartTransparentGrid(dst.dc(), *cache, Area(margin, margin), 0, 0, 3, 3));
        EXPECT_EQ(dst.Art(), (Art{".b.", "d.f", ".h."})) << margin;
    }
}

TEST(NineGrid, TargetSmallerThanItsBordersDrawsOnlyInsideIt) {
    auto cache = CacheOf(kGrid);
    // One pixel wide with one-pixel side margins: the centre and top and bottom
    // edges have no width and are skipped; nothing lands outside column 2.
    Canvas dst(5, 5);
    DrawPartGrid(dst.dc(), *cache, Area(1, 1), 2, 0, 1, 5, SRCCOPY);
    EXPECT_EQ(dst.Art(), (Art{"wwcww", "wwfww", "wwfww", "wwfww", "wwiww"}));
    // Zero by zero after the margins: only the corners, overlapping in place.
    Canvas tiny(3, 3);
    DrawPartGrid(tiny.dc(), *cache, Area(1, 1), 1, 1, 1, 1, SRCCOPY);
    EXPECT_EQ(tiny.Art(), (Art{"www", "wiw", "www"}));
    // An area smaller than its own margins draws its corners and nothing else.
    AreaRecord thin = Area(2, 2);
    Canvas big(5, 5);
    DrawPartGrid(big.dc(), *cache, thin, 0, 0, 5, 5, SRCCOPY);
    EXPECT_EQ(big.Art()[2], "wwwww");
}

TEST(CacheDC, OwnsItsBitmapAndTints) {
    const size_t live = GdiLiveObjectCount();
    {
        CCacheDC cache;
        HBITMAP first = MakeBitmap({"m."});
        EXPECT_EQ(cache.Select(first, kKey), nullptr);
        EXPECT_EQ(cache.bitmap(), first);
        EXPECT_EQ(cache.size(), (SIZE{2, 1}));
        // The previous bitmap comes back to the caller.
        HBITMAP second = MakeBitmap({"mg"});
        EXPECT_EQ(cache.Select(second, kKey), first);
        DeleteObject(first);
        // Screen blend: 255 - (255 - t) * (255 - c) / 255; the key colour stays.
        cache.Tint(RGB(255, 0, 128));
        EXPECT_EQ(GetPixel(cache.dc(), 0, 0), kKey);
        EXPECT_EQ(GetPixel(cache.dc(), 1, 0), RGB(255, 60, 255 - 127 * 225 / 255));
        cache.Untint();
        EXPECT_EQ(GetPixel(cache.dc(), 1, 0), RGB(120, 60, 30));
    }
    EXPECT_EQ(GdiLiveObjectCount(), live);
}
