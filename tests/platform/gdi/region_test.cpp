/*
 * Checks regions from four sides: which points and boxes they cover, how their rectangles are
 * listed and rebuilt, what the combine modes return, and how a device context's clip relates to
 * its viewport origin. A shared helper reads a region back as a plain vector, so shape and order
 * are compared in one step. Combining writes into a handle that must already exist, which is why
 * destinations start as empty regions. Each test deletes the regions it made at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_test_util.h"

using namespace platform;

namespace {

std::vector<RECT> Rects(HRGN rgn) {
    // Asked with no buffer, the call returns the size needed for the header and the rectangles;
    // the second call then has to fill exactly that much.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<char> buf(size);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(GetRegionData(rgn, size, data), size);
    std::vector<RECT> out(data->rdh.nCount);
    std::memcpy(out.data(), buf.data() + sizeof(RGNDATAHEADER), out.size() * sizeof(RECT));
    return out;
}

}  // namespace

TEST(Regions, RectanglesAreHalfOpen) {
    HRGN r = CreateRectRgn(1, 1, 3, 3);
    EXPECT_TRUE(PtInRegion(r, 1, 1));
    EXPECT_TRUE(PtInRegion(r, 2, 2));
    EXPECT_FALSE(PtInRegion(r, 3, 2));
    EXPECT_FALSE(PtInRegion(r, 2, 3));
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{1, 1, 3, 3}));
    // Left equals right, so the region is empty although it is 4 high, and its box comes back as
    // all zeros, not as 5, 5, 5, 9.
    SetRectRgn(r, 5, 5, 5, 9);
    EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
    EXPECT_EQ(box, RECT{});
    DeleteObject(r);
}

TEST(Regions, BandsAreListedTopToBottomLeftToRight) {
    // An L shape plus a separate block: three bands.
    HRGN a = CreateRectRgn(0, 0, 4, 2);
    HRGN b = CreateRectRgn(0, 2, 2, 4);
    HRGN c = CreateRectRgn(3, 3, 5, 4);
    HRGN u = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(u, a, b, RGN_OR), COMPLEXREGION);
    CombineRgn(u, u, c, RGN_OR);
    // The block c starts at y = 3, which cuts the lower leg of the L (rows 2 to 4) into the bands
    // 2-3 and 3-4.
    const std::vector<RECT> expect = {{0, 0, 4, 2}, {0, 2, 2, 3}, {0, 3, 2, 4}, {3, 3, 5, 4}};
    EXPECT_EQ(Rects(u), expect);
    // Rows that cover the same columns merge into one rectangle.
    HRGN rows = CreateRectRgn(0, 0, 3, 1);
    HRGN row2 = CreateRectRgn(0, 1, 3, 2);
    CombineRgn(rows, rows, row2, RGN_OR);
    EXPECT_EQ(Rects(rows), (std::vector<RECT>{{0, 0, 3, 2}}));
    // Round trip through region data; any order of rectangles gives the same bands.
    std::vector<char> buf(sizeof(RGNDATAHEADER) + 4 * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    data->rdh = RGNDATAHEADER{};
    data->rdh.nCount = 4;
    const RECT shuffled[] = {expect[3], expect[1], expect[0], expect[2]};
    std::memcpy(buf.data() + sizeof(RGNDATAHEADER), shuffled, sizeof shuffled);
    HRGN made = ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(EqualRgn(made, u));
    EXPECT_EQ(Rects(made), expect);
    // A count larger than the buffer is refused.
    data->rdh.nCount = 5;
    EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data), nullptr);
    for (HRGN h : {a, b, c, u, rows, row2, made}) DeleteObject(h);
}

TEST(Regions, CombineModesAndEmptyRegions) {
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
    RECT box;
    GetRgnBox(d, &box);
    EXPECT_EQ(box, (RECT{2, 2, 4, 4}));
    // Taking b away removes the corner from (2,2) to (4,4) and leaves an L: (3,3) is gone, (1,3)
    // stays.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(d, 3, 3));
    EXPECT_TRUE(PtInRegion(d, 1, 3));
    EXPECT_EQ(CombineRgn(d, a, a, RGN_DIFF), NULLREGION);  // empty, still a valid region
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(OffsetRgn(d, 10, 20), SIMPLEREGION);
    GetRgnBox(d, &box);
    EXPECT_EQ(box, (RECT{10, 20, 14, 24}));
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    for (HRGN h : {a, b, d}) DeleteObject(h);
}

TEST(Regions, ClipIsDeviceIntersectIsLogical) {
    orvo_test::MemDC dc(10, 10);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc.dc(), rgn), 0);
    RECT box;
    GetClipBox(dc.dc(), &box);
    EXPECT_EQ(box, (RECT{0, 0, 10, 10}));
    SetViewportOrgEx(dc.dc(), 2, 3, nullptr);
    HRGN clip = CreateRectRgn(1, 1, 6, 6);
    // The region is taken in device units: the origin (2,3) set before does not move it, so it
    // still covers 1 to 6 and contains the whole rectangle intersected next.
    SelectClipRgn(dc.dc(), clip);
    IntersectClipRect(dc.dc(), 0, 0, 2, 2);  // device (2,3)-(4,5)
    EXPECT_EQ(GetClipRgn(dc.dc(), rgn), 1);
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box, (RECT{2, 3, 4, 5}));
    GetClipBox(dc.dc(), &box);
    // The box is given back in logical units: device (2,3)-(4,5) less the origin (2,3).
    EXPECT_EQ(box, (RECT{0, 0, 2, 2}));
    SelectClipRgn(dc.dc(), nullptr);
    EXPECT_EQ(GetClipRgn(dc.dc(), rgn), 0);
    DeleteObject(rgn);
    DeleteObject(clip);
}
