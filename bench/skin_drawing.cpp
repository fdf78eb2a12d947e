// The skin's drawing and region routines on window-sized work: a shaped
// background cut into a region and stretched, a nine-grid face drawn into a
// large rectangle, and a colour-keyed blit stretched twice.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "skin/cache_dc.h"
#include "skin/draw_routines.h"
#include "skin/region_routines.h"

using namespace platform;
using namespace Skin;

namespace {

// Magenta has equal red and blue, so the COLORREF and the 0xFF00FF pixels below are the same
// number although their byte orders differ.
constexpr COLORREF kKey = RGB(255, 0, 255);

// A 400 x 300 background with rounded-off corners and a few notches, in
// the magenta key colour, beside a 60 x 30 button face.
HBITMAP MakeThemeBitmap() {
    const int w = 460, h = 300;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x3060A0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 400; ++x) {
            // dx and dy count how far a pixel lies inside a 12-pixel edge band, and are 0
            // elsewhere: x = 0 gives 12, x = 11 gives 1, x = 388 gives 1, x = 399 gives 12. Pixel
            // (3, 3) has 81 + 81 = 162 > 144 and is cut off; (4, 4) has 64 + 64 = 128 and stays. A
            // straight edge reaches just 144, so it is kept.
            const int dx = x < 12 ? 12 - x : x >= 388 ? x - 387 : 0;
            const int dy = y < 12 ? 12 - y : y >= 288 ? y - 287 : 0;
            const bool outside = dx * dx + dy * dy > 144;
            // One notch is a 20 x 20 square in the top right corner, the other is 8 wide and
            // covers rows 101 to 139 of the left edge. They give the region rows of differing
            // extent.
            const bool notch = (x >= 380 && y < 20) || (x < 8 && y > 100 && y < 140);
            if (outside || notch) px[static_cast<size_t>(y) * w + x] = 0xFF00FF;
        }
    for (int y = 0; y < 30; ++y)
        for (int x = 400; x < 460; ++x)
            if ((x == 400 || x == 459) && (y == 0 || y == 29)) px[static_cast<size_t>(y) * w + x] = 0xFF00FF;
    return CreateBitmap(w, h, 1, 32, px.data());
}

struct Fixture {
    Fixture() {
        cache.Select(MakeThemeBitmap(), kKey);
        target_dc = CreateCompatibleDC(nullptr);
        target = CreateCompatibleBitmap(nullptr, 800, 600);
        saved = SelectObject(target_dc, target);
    }
    // The earlier bitmap goes back first: GDI does not delete a bitmap that is still selected into
    // a device context.
    ~Fixture() {
        SelectObject(target_dc, saved);
        DeleteObject(target);
        DeleteDC(target_dc);
    }
    CCacheDC cache;
    HDC target_dc;
    HBITMAP target;
    HGDIOBJ saved;
};

void BM_BitmapToRegion(benchmark::State& state) {
    Fixture f;
    const RECT area{0, 0, 400, 300};
    for (auto _ : state) {
        HRGN rgn = BitmapToRegion(f.cache.bitmap(), kKey, 0, &area);
        benchmark::DoNotOptimize(rgn);
        // Each pass makes a new region, so it is freed within the loop, and its deletion is part
        // of the measured time.
        DeleteObject(rgn);
    }
}
BENCHMARK(BM_BitmapToRegion)->Unit(benchmark::kMicrosecond);

void BM_StretchRegion(benchmark::State& state) {
    Fixture f;
    const RECT area{0, 0, 400, 300};
    // The source region is cut once, outside the loop, so that the stretching is timed without the
    // scan of the bitmap. 640 x 480 is 1.6 times the area both ways.
    HRGN rgn = BitmapToRegion(f.cache.bitmap(), kKey, 0, &area);
    for (auto _ : state) {
        HRGN big = StretchRegion(rgn, 640, 480);
        benchmark::DoNotOptimize(big);
        DeleteObject(big);
    }
    DeleteObject(rgn);
}
BENCHMARK(BM_StretchRegion)->Unit(benchmark::kMicrosecond);

void BM_DrawPartGridNinePieces(benchmark::State& state) {
    Fixture f;
    AreaRecord face;
    // The face lies to the right of the background in the same bitmap. Margins of 6 leave a middle
    // of 48 x 18, which has to cover 288 x 108 in the 300 x 120 target.
    face.rc = RECT{400, 0, 460, 30};
    face.step_left = face.step_right = 6;
    face.step_top = face.step_bottom = 6;
    for (auto _ : state) benchmark::DoNotOptimize(DrawPartGrid(f.target_dc, f.cache, face, 0, 0, 300, 120, SRCCOPY));
}
BENCHMARK(BM_DrawPartGridNinePieces)->Unit(benchmark::kMicrosecond);

// Source and target have the same size here, which gives the cost of the keyed copy without
// scaling, to set against the stretched case below.
void BM_TransparentBlitBackground(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(TransparentBlit(f.target_dc, 0, 0, 400, 300, f.cache.dc(), 0, 0, 400, 300, kKey));
}
BENCHMARK(BM_TransparentBlitBackground)->Unit(benchmark::kMicrosecond);

void BM_TransparentBlitStretchedTwice(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(TransparentBlit(f.target_dc, 0, 0, 800, 600, f.cache.dc(), 0, 0, 400, 300, kKey));
}
BENCHMARK(BM_TransparentBlitStretchedTwice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
