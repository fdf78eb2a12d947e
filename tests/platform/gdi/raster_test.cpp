/*
 * Checks the drawing layer pixel by pixel: bitmaps and handles, blits and their variants, fills,
 * lines and pattern brushes. Tests typically build a MemDC, often from character art, set an
 * origin, clip or colours, make a call, and compare the bitmap as art. The art shows device pixels
 * while the calls take logical coordinates, so the expectations include the origin. Objects
 * selected into a DC are usually swapped back out before they are deleted, since the deletion of a
 * selected bitmap is delayed.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_test_util.h"

using namespace platform;
using orvo_test::FromArt;
using orvo_test::MemDC;
using orvo_test::ToArt;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kBlack = 0,
               kWhite = RGB(255, 255, 255), kKey = RGB(255, 0, 255);
const std::vector<std::pair<char, COLORREF>> kLegend = {
    {'.', kBlack}, {'r', kRed}, {'g', kGreen}, {'b', kBlue}, {'w', kWhite}, {'m', kKey}};

std::vector<std::string> Art(const MemDC& dc) { return ToArt(dc.Pixels(), dc.width(), kLegend); }

}  // namespace

TEST(Bitmaps, NewBitmapsAreBlackAndDescribeThemselves) {
    // Counted before the inner scope and again after it, when MemDC's destructor has run, so a
    // leaked object shows up as a higher count.
    const size_t live = GdiLiveObjectCount();
    {
        MemDC dc(3, 2);
        EXPECT_EQ(Art(dc), (std::vector<std::string>{"...", "..."}));
        BITMAP bm;
        ASSERT_EQ(GetObjectW(dc.bitmap(), sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        // Bytes B, G, R, X in memory.
        BITMAPINFO info;
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = -1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        // bits points into memory that the section owns, so it must not be used after
        // DeleteObject(dib).
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib && bits);
        EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 0);
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, dib);
        SetPixel(mem, 1, 0, RGB(1, 2, 3));
        const auto* b = static_cast<const uint8_t*>(bits);
        // Pixel 1 starts at byte 4, and RGB(1, 2, 3) is stored blue first: 3, 2, 1.
        EXPECT_EQ(b[4], 3);
        EXPECT_EQ(b[5], 2);
        EXPECT_EQ(b[6], 1);
        // Blits within the section (overlapping, same size and stretched)
        // keep its pixels where the caller reads them.
        BitBlt(mem, 0, 0, 1, 1, mem, 1, 0, SRCCOPY);
        // b dates from before the blit, so seeing the copied blue byte through it shows that the
        // blit wrote into the section's own memory.
        EXPECT_EQ(b[0], 3);
        SetPixel(mem, 0, 0, RGB(9, 9, 9));
        StretchBlt(mem, 1, 0, 1, 1, mem, 0, 0, 1, 1, SRCCOPY);
        EXPECT_EQ(b[4], 9);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(dib);
    }
    EXPECT_EQ(GdiLiveObjectCount(), live);
}

// Follows one bitmap handle through deletion while selected, release and later use, then tries
// wrong kinds of handle and impossible sizes.
TEST(Bitmaps, HandlesAreCheckedAndNotReused) {
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 2, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    EXPECT_TRUE(DeleteObject(bmp));  // the DC keeps it until it is deselected
    EXPECT_EQ(SetPixel(dc, 0, 0, kRed), kRed);
    // Deselecting returns the old handle and completes the pending deletion, so the next two calls
    // find it gone.
    EXPECT_EQ(SelectObject(dc, old), static_cast<HGDIOBJ>(bmp));
    EXPECT_FALSE(DeleteObject(bmp));
    EXPECT_EQ(SelectObject(dc, bmp), nullptr);
    EXPECT_FALSE(DeleteObject(dc));  // a DC is not an object
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 5), nullptr);
    // At 4 bytes a pixel this would take 40,000,000,000 bytes, more than 32 bits can count.
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 100000, 100000), nullptr);
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));  // stock objects stay
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_NE(SelectObject(other, GetStockObject(DEFAULT_GUI_FONT)), nullptr);
    DeleteDC(other);
}

TEST(BitBlt, CopiesWithOriginsAndClipAndNeverReadsOutsideTheSource) {
    MemDC src(2, 2, FromArt({"rg", "bw"}, kLegend));
    MemDC dst(5, 4);
    // Logical coordinates move by each DC's origin; the source rectangle
    // hangs one pixel off the source bitmap on the right and bottom.
    SetViewportOrgEx(dst.dc(), 1, 0, nullptr);
    // With the source origin at -1, logical column 1 is device column 0, so the copy starts at the
    // bitmap's first pixel.
    SetViewportOrgEx(src.dc(), -1, 0, nullptr);
    // Logical (0,1) is device (1,1) in the destination. The source has 2 of the 3 columns and rows
    // asked for; the rest of the destination stays black.
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 1, 3, 3, src.dc(), 1, 0, SRCCOPY));
    EXPECT_EQ(Art(dst), (std::vector<std::string>{".....", ".rg..", ".bw..", "....."}));

    // The clip is in device coordinates.
    MemDC clipped(4, 2);
    HRGN clip = CreateRectRgn(1, 0, 2, 2);
    SelectClipRgn(clipped.dc(), clip);
    // SelectClipRgn copies the region, so the handle can go at once.
    DeleteObject(clip);
    SetViewportOrgEx(clipped.dc(), 1, 0, nullptr);
    SetViewportOrgEx(src.dc(), 0, 0, nullptr);
    // Source column 0 lands on device column 1, inside the clip; column 1 lands on 2, where the
    // region's exclusive right edge cuts it. A clip moved by the origin would show g there
    // instead.
    BitBlt(clipped.dc(), 0, 0, 2, 2, src.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(Art(clipped), (std::vector<std::string>{".r..", ".b.."}));
}

TEST(BitBlt, AndAndPaintCombineChannels) {
    MemDC src(1, 1, {RGB(0xF0, 0x0F, 0x55)});
    MemDC a(1, 1, {RGB(0x3C, 0xFF, 0x0F)});
    // Per channel: 0xF0 & 0x3C = 0x30, 0x0F & 0xFF = 0x0F, 0x55 & 0x0F = 0x05.
    BitBlt(a.dc(), 0, 0, 1, 1, src.dc(), 0, 0, SRCAND);
    EXPECT_EQ(a.At(0, 0), RGB(0x30, 0x0F, 0x05));
    MemDC o(1, 1, {RGB(0x3C, 0x00, 0x0F)});
    BitBlt(o.dc(), 0, 0, 1, 1, src.dc(), 0, 0, SRCPAINT);
    EXPECT_EQ(o.At(0, 0), RGB(0xFC, 0x0F, 0x5F));
    EXPECT_FALSE(BitBlt(o.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 0x00660046));  // not offered
}

TEST(BitBlt, ColourAndMonochromeConversions) {
    MemDC src(3, 1, FromArt({"mrm"}, kLegend));
    HDC mono_dc = CreateCompatibleDC(nullptr);
    HBITMAP mask = CreateBitmap(3, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mono_dc, mask);
    // Colour to mono: the source DC's background colour becomes 1 (white).
    SetBkColor(src.dc(), kKey);
    // m r m against the key gives 1 0 1; red is not the background colour and becomes 0.
    BitBlt(mono_dc, 0, 0, 3, 1, src.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mono_dc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mono_dc, 1, 0), kBlack);
    EXPECT_EQ(GetPixel(mono_dc, 2, 0), kWhite);
    // Mono to colour: 1 takes the destination's background, 0 its text colour.
    MemDC dst(3, 1);
    SetBkColor(dst.dc(), kGreen);
    SetTextColor(dst.dc(), kBlue);
    BitBlt(dst.dc(), 0, 0, 3, 1, mono_dc, 0, 0, SRCCOPY);
    EXPECT_EQ(Art(dst), (std::vector<std::string>{"gbg"}));
    // Monochrome bitmaps from bits: word-aligned rows, high bit first.
    const uint8_t bits[] = {0xA0, 0x00};
    HBITMAP pattern = CreateBitmap(3, 1, 1, 1, bits);
    // This takes mask's place in the DC. old still names the DC's first bitmap, so one restore
    // below frees both for deletion.
    SelectObject(mono_dc, pattern);
    EXPECT_EQ(GetPixel(mono_dc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mono_dc, 1, 0), kBlack);
    EXPECT_EQ(GetPixel(mono_dc, 2, 0), kWhite);
    SelectObject(mono_dc, old);
    DeleteObject(pattern);
    DeleteObject(mask);
    DeleteDC(mono_dc);
}

// Destination column i takes source column i * 3 / w, rounded down. For w = 5 that is 0, 0, 1, 1,
// 2, giving r r g g b; for w = 2 it is 0, 1, so b is dropped.
TEST(StretchBlt, NearestNeighbourMapping) {
    MemDC src(3, 1, FromArt({"rgb"}, kLegend));
    struct Case {
        int w;
        std::string expect;
    } cases[] = {{6, "rrggbb"}, {3, "rgb"}, {2, "rg"}, {1, "r"}, {4, "rrgb"}, {5, "rrggb"}};
    for (const Case& c : cases) {
        MemDC dst(c.w, 1);
        SetStretchBltMode(dst.dc(), COLORONCOLOR);
        EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, c.w, 1, src.dc(), 0, 0, 3, 1, SRCCOPY));
        EXPECT_EQ(Art(dst)[0], c.expect) << c.w;
    }
    // 2x in both directions duplicates rows and columns.
    MemDC sq(2, 2, FromArt({"rg", "bw"}, kLegend));
    MemDC big(4, 4);
    StretchBlt(big.dc(), 0, 0, 4, 4, sq.dc(), 0, 0, 2, 2, SRCCOPY);
    EXPECT_EQ(Art(big), (std::vector<std::string>{"rrgg", "rrgg", "bbww", "bbww"}));
}

TEST(StretchBlt, NonPositiveExtentsDrawNothingAndOutsidePixelsStay) {
    MemDC src(2, 1, FromArt({"rg"}, kLegend));
    MemDC dst(4, 1);
    // Negative extents do not mirror here, on either side: the call fails and draws nothing.
    EXPECT_FALSE(StretchBlt(dst.dc(), 3, 0, -2, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 2, 0, -2, 1, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dst.dc(), 0, 0, 0, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(Art(dst)[0], "....");
    // A source rectangle twice as wide as the bitmap: its right half is not read.
    StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(Art(dst)[0], "rg..");
    // No result is checked: by the mapping in the test above, the four columns read from -1000000
    // to -249999 and the row from -5, so no source pixel is in range. The call must simply survive
    // coordinates that far out.
    StretchBlt(dst.dc(), 0, 0, 4, 1, src.dc(), -1000000, -5, 1000002, 7, SRCCOPY);
}

TEST(TransparentBlt, TheKeyColourLeavesTheDestinationAsItWas) {
    MemDC src(3, 2, FromArt({"rmg", "mbm"}, kLegend));
    struct Case {
        const char* what;
        int x, y, w, h, sx, sy, sw, sh;
        std::optional<RECT> clip;
        std::vector<std::string> expect;  // over a white destination of 4 x 2
    };
    // In the stretched case r and m double to r r m m, and the m pair stays white. In the wide
    // case the source columns are m, g and two past the bitmap, so g alone is drawn.
    const Case cases[] = {
        {"same size", 0, 0, 3, 2, 0, 0, 3, 2, std::nullopt, {"rwgw", "wbww"}},
        {"moved right by one", 1, 0, 3, 2, 0, 0, 3, 2, std::nullopt, {"wrwg", "wwbw"}},
        {"stretched twice as wide", 0, 0, 4, 1, 0, 0, 2, 1, std::nullopt, {"rrww", "wwww"}},
        {"a source wider than its bitmap reads nothing past it", 0, 0, 4, 1, 1, 0, 4, 1, std::nullopt,
         {"wgww", "wwww"}},
        {"cut by the clip", 0, 0, 3, 2, 0, 0, 3, 2, RECT{1, 0, 4, 1}, {"wwgw", "wwww"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemDC dst(4, 2);
        dst.Fill(kWhite);
        if (c.clip) IntersectClipRect(dst.dc(), c.clip->left, c.clip->top, c.clip->right, c.clip->bottom);
        EXPECT_TRUE(TransparentBlt(dst.dc(), c.x, c.y, c.w, c.h, src.dc(), c.sx, c.sy, c.sw, c.sh, kKey));
        EXPECT_EQ(Art(dst), c.expect);
    }
    MemDC dst(4, 2);
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 0, 2, src.dc(), 0, 0, 3, 2, kKey)) << "empty";
    HDC mono = CreateCompatibleDC(nullptr);
    HBITMAP bits = CreateBitmap(4, 2, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(mono, bits);
    EXPECT_FALSE(TransparentBlt(mono, 0, 0, 3, 2, src.dc(), 0, 0, 3, 2, kKey)) << "monochrome";
    SelectObject(mono, old);
    DeleteObject(bits);
    DeleteDC(mono);
}

TEST(AlphaBlend, PremultipliedRule) {
    // Source 0x80 alpha, premultiplied red 0x80: over white.
    const uint32_t px = 0x80800000u;  // A R G B as a 32-bit value: bytes B, G, R, A
    HBITMAP sbmp = CreateBitmap(1, 1, 1, 32, &px);
    HDC sdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(sdc, sbmp);
    MemDC dst(2, 1, {kWhite, kWhite});
    // A constant alpha of 255 leaves the source unscaled, so the per-pixel alpha alone decides the
    // first blend.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, sdc, 0, 0, 1, 1, bf));
    // d = s + d * (255 - 128) / 255 = 128 + 127 for red; 0 + 127 for the others.
    EXPECT_EQ(dst.At(0, 0), RGB(255, 127, 127));
    EXPECT_EQ(dst.At(1, 0), RGB(255, 127, 127));
    // A constant alpha scales every source channel first.
    MemDC dst2(1, 1, {kWhite});
    bf.SourceConstantAlpha = 128;
    AlphaBlend(dst2.dc(), 0, 0, 1, 1, sdc, 0, 0, 1, 1, bf);
    // s' = 128 * 128 / 255 = 64 (alpha and red); d = 64 + 255 * 191 / 255 = 255; others 191.
    EXPECT_EQ(dst2.At(0, 0), RGB(255, 191, 191));
    SelectObject(sdc, old);
    DeleteObject(sbmp);
    DeleteDC(sdc);
}

TEST(Fills, FillRectFrameRectAndRectangleHonourOriginAndClip) {
    MemDC dc(5, 4);
    HBRUSH red = CreateSolidBrush(kRed);
    SetViewportOrgEx(dc.dc(), 1, 1, nullptr);
    IntersectClipRect(dc.dc(), 0, 0, 3, 2);  // logical: device (1,1)-(4,3)
    // Device (0,0)-(11,11), more than the whole bitmap, so the clip alone bounds the fill.
    RECT r{-1, -1, 10, 10};
    FillRect(dc.dc(), &r, red);
    EXPECT_EQ(Art(dc), (std::vector<std::string>{".....", ".rrr.", ".rrr.", "....."}));
    // A null region removes the clip, so the frame can reach the bitmap's edges.
    SelectClipRgn(dc.dc(), nullptr);
    SetViewportOrgEx(dc.dc(), 0, 0, nullptr);
    HBRUSH blue = CreateSolidBrush(kBlue);
    RECT f{0, 0, 5, 4};
    FrameRect(dc.dc(), &f, blue);
    EXPECT_EQ(Art(dc), (std::vector<std::string>{"bbbbb", "brrrb", "brrrb", "bbbbb"}));
    HPEN pen = CreatePen(PS_SOLID, 1, kGreen);
    HGDIOBJ old_pen = SelectObject(dc.dc(), pen);
    HGDIOBJ old_brush = SelectObject(dc.dc(), GetStockObject(WHITE_BRUSH));
    // The right and bottom edges are exclusive: the pen outlines columns 1 to 4 and rows 0 to 2,
    // and the selected white brush fills the two pixels inside.
    Rectangle(dc.dc(), 1, 0, 5, 3);
    EXPECT_EQ(Art(dc), (std::vector<std::string>{"bgggg", "bgwwg", "bgggg", "bbbbb"}));
    SelectObject(dc.dc(), old_pen);
    SelectObject(dc.dc(), old_brush);
    DeleteObject(pen);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Lines, LineToLeavesOutTheEndPoint) {
    struct Case {
        const char* name;
        POINT from, to;
        std::vector<std::string> art;
    };
    // The shorter axis is rounded to the nearest pixel. From (0,0) to (5,2), y is 0, 0.4, 0.8,
    // 1.2, 1.6, drawn as 0, 0, 1, 1, 2. Halves step onward: from (5,4) to (3,0), x is 5, 4.5, 4,
    // 3.5, drawn as 5, 4, 4, 3. The far outside case spans 4000000000 columns, more than a signed
    // 32 bit difference holds.
    const Case cases[] = {
        {"right", {0, 1}, {4, 1}, {"......", "rrrr..", "......", "......", "......"}},
        {"left", {4, 1}, {0, 1}, {"......", ".rrrr.", "......", "......", "......"}},
        {"down", {2, 0}, {2, 4}, {"..r...", "..r...", "..r...", "..r...", "......"}},
        {"up", {2, 4}, {2, 0}, {"......", "..r...", "..r...", "..r...", "..r..."}},
        {"diagonal", {0, 0}, {4, 4}, {"r.....", ".r....", "..r...", "...r..", "......"}},
        {"shallow", {0, 0}, {5, 2}, {"rr....", "..rr..", "....r.", "......", "......"}},
        {"steep back", {5, 4}, {3, 0}, {"......", "...r..", "....r.", "....r.", ".....r"}},
        {"one pixel", {3, 3}, {4, 3}, {"......", "......", "......", "...r..", "......"}},
        {"nothing", {3, 3}, {3, 3}, {"......", "......", "......", "......", "......"}},
        {"far outside", {-2000000000, 2}, {2000000000, 2}, {"......", "......", "rrrrrr", "......", "......"}},
        {"past the edges", {-3, -3}, {9, 9}, {"r.....", ".r....", "..r...", "...r..", "....r."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDC dc(6, 5);
        HPEN pen = CreatePen(PS_SOLID, 1, kRed);
        HGDIOBJ old = SelectObject(dc.dc(), pen);
        ASSERT_TRUE(MoveToEx(dc.dc(), c.from.x, c.from.y, nullptr));
        ASSERT_TRUE(LineTo(dc.dc(), c.to.x, c.to.y));
        EXPECT_EQ(Art(dc), c.art);
        SelectObject(dc.dc(), old);
        DeleteObject(pen);
    }
}

TEST(Lines, CurrentPositionFollowsAndDrawingHonoursPenOriginAndClip) {
    MemDC dc(6, 5);
    // Starts off the expected value, so a call that wrote nothing would be seen.
    POINT pos{-1, -1};
    ASSERT_TRUE(MoveToEx(dc.dc(), 1, 0, &pos));
    EXPECT_EQ(pos, (POINT{0, 0}));  // a new DC starts at (0,0)
    // The default black pen on black shows nothing; a null pen draws nothing
    // but still moves the position.
    HPEN green = CreatePen(PS_SOLID, 1, kGreen);
    HGDIOBJ old = SelectObject(dc.dc(), GetStockObject(NULL_PEN));
    // Moves the position from (1,0) to (4,0), where the green lines start.
    LineTo(dc.dc(), 4, 0);
    SelectObject(dc.dc(), green);
    // Joined lines: each corner is drawn once, by the line leaving it.
    LineTo(dc.dc(), 4, 3);
    // The line down covers rows 0 to 2 of column 4; this one draws the corner (4,3) and stops
    // before (1,3).
    LineTo(dc.dc(), 1, 3);
    MoveToEx(dc.dc(), 0, 0, &pos);
    EXPECT_EQ(pos, (POINT{1, 3}));
    EXPECT_EQ(Art(dc), (std::vector<std::string>{"....g.", "....g.", "....g.", "..ggg.", "......"}));
    // Logical coordinates move with the origin and the clip cuts.
    SetViewportOrgEx(dc.dc(), 1, 1, nullptr);
    IntersectClipRect(dc.dc(), 0, 0, 2, 4);  // device columns 1 and 2
    MoveToEx(dc.dc(), -1, 3, nullptr);
    // Device row 4 from column 0 to before 6; the clip keeps columns 1 and 2.
    LineTo(dc.dc(), 5, 3);
    EXPECT_EQ(Art(dc), (std::vector<std::string>{"....g.", "....g.", "....g.", "..ggg.", ".gg..."}));
    SelectObject(dc.dc(), old);
    DeleteObject(green);
    // A pixel-wide pen on a monochrome bitmap: black pens draw 0 on white.
    HDC mono_dc = CreateCompatibleDC(nullptr);
    const uint8_t white[2 * 2] = {0xFF, 0xFF, 0xFF, 0xFF};
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, white);
    HGDIOBJ old_bmp = SelectObject(mono_dc, mono);
    MoveToEx(mono_dc, 0, 1, nullptr);
    // The DC still has its default black pen. The end point (3,1) is left out, so it stays white.
    LineTo(mono_dc, 3, 1);
    EXPECT_EQ(GetPixel(mono_dc, 0, 1), kBlack);
    EXPECT_EQ(GetPixel(mono_dc, 2, 1), kBlack);
    EXPECT_EQ(GetPixel(mono_dc, 3, 1), kWhite);
    EXPECT_EQ(GetPixel(mono_dc, 0, 0), kWhite);
    SelectObject(mono_dc, old_bmp);
    DeleteObject(mono);
    DeleteDC(mono_dc);
    EXPECT_FALSE(MoveToEx(nullptr, 0, 0, nullptr));
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
}

namespace {

// The 8x8 halftone: 1 where x + y is even. Rows are word-aligned.
HBITMAP Halftone() {
    // 0xAA is 1010 1010 and 0x55 is 0101 0101, high bit at x = 0; the zero bytes pad. The caller
    // deletes the bitmap.
    const uint8_t rows[8 * 2] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    return CreateBitmap(8, 8, 1, 1, rows);
}

}  // namespace

TEST(PatBlt, HalftonePatternInvertsAndRestores) {
    // Monochrome patterns take the DC's colours: 1 the background, 0 the text.
    // White XORed in inverts, black leaves the pixel, as a splitter's frame does.
    struct Case {
        const char* name;
        int x, y, w, h;
        POINT origin;
        std::vector<std::string> art;
    };
    // The checkerboard is anchored to device (0,0), not to the rectangle or the origin. With the
    // origin at (3,2), logical (0,0) is device (3,2), where x + y is odd, so it stays blue and
    // (4,2) inverts. Extents -2 and -1 from (4,3) cover columns 2 and 3 of row 2, leaving out the
    // starting point.
    const Case cases[] = {
        {"whole", 0, 0, 6, 4, {0, 0}, {"wbwbwb", "bwbwbw", "wbwbwb", "bwbwbw"}},
        {"aligned to the device", 1, 1, 3, 2, {0, 0}, {"bbbbbb", "bwbwbb", "bbwbbb", "bbbbbb"}},
        {"moved origin", 0, 0, 2, 1, {3, 2}, {"bbbbbb", "bbbbbb", "bbbbwb", "bbbbbb"}},
        {"negative extents", 4, 3, -2, -1, {0, 0}, {"bbbbbb", "bbbbbb", "bbwbbb", "bbbbbb"}},
    };
    HBITMAP pattern = Halftone();
    HBRUSH halftone = CreatePatternBrush(pattern);
    ASSERT_NE(halftone, nullptr);
    EXPECT_TRUE(DeleteObject(pattern));  // the brush keeps its own copy
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDC dc(6, 4);
        dc.Fill(kBlue);
        const auto before = dc.Pixels();
        HGDIOBJ old = SelectObject(dc.dc(), halftone);
        SetViewportOrgEx(dc.dc(), c.origin.x, c.origin.y, nullptr);
        ASSERT_TRUE(PatBlt(dc.dc(), c.x, c.y, c.w, c.h, PATINVERT));
        // Blue XOR white is yellow.
        EXPECT_EQ(ToArt(dc.Pixels(), 6, {{'b', kBlue}, {'w', RGB(255, 255, 0)}}), c.art);
        // XOR with the same pattern twice cancels out, so the first pixels come back.
        ASSERT_TRUE(PatBlt(dc.dc(), c.x, c.y, c.w, c.h, PATINVERT));
        EXPECT_EQ(dc.Pixels(), before);
        SelectObject(dc.dc(), old);
    }
    DeleteObject(halftone);
}

TEST(PatBlt, PatternBrushesCopyInTheDcsColoursAndHonourTheClip) {
    HBITMAP pattern = Halftone();
    HBRUSH halftone = CreatePatternBrush(pattern);
    MemDC dc(4, 3);
    SetTextColor(dc.dc(), kRed);
    SetBkColor(dc.dc(), kGreen);
    HGDIOBJ old = SelectObject(dc.dc(), halftone);
    IntersectClipRect(dc.dc(), 1, 0, 4, 2);
    // 1 bits give green and 0 bits red: row 0 would be g r g r, and the clip removes column 0 and
    // row 2.
    ASSERT_TRUE(PatBlt(dc.dc(), 0, 0, 4, 3, PATCOPY));
    EXPECT_EQ(Art(dc), (std::vector<std::string>{".rgr", ".grg", "...."}));
    // FillRect paints pattern brushes the same way.
    SelectClipRgn(dc.dc(), nullptr);
    SetTextColor(dc.dc(), kBlack);
    SetBkColor(dc.dc(), kWhite);
    RECT row{0, 2, 4, 3};
    FillRect(dc.dc(), &row, halftone);
    EXPECT_EQ(Art(dc), (std::vector<std::string>{".rgr", ".grg", "w.w."}));
    // A solid brush inverts every pixel alike.
    HBRUSH white = CreateSolidBrush(kWhite);
    SelectObject(dc.dc(), white);
    // XOR with white over row 0: black turns white, red cyan, and green magenta, which is kKey's
    // colour.
    ASSERT_TRUE(PatBlt(dc.dc(), 0, 0, 4, 1, PATINVERT));
    const COLORREF kCyan = RGB(0, 255, 255);
    EXPECT_EQ(ToArt(dc.Pixels(), 4, {{'.', kBlack}, {'w', kWhite}, {'c', kCyan}, {'m', kKey}, {'r', kRed}, {'g', kGreen}}),
              (std::vector<std::string>{"wcmc", ".grg", "w.w."}));
    // SRCCOPY needs a source bitmap, which PatBlt does not take.
    EXPECT_FALSE(PatBlt(dc.dc(), 0, 0, 4, 1, SRCCOPY));
    EXPECT_FALSE(PatBlt(nullptr, 0, 0, 4, 1, PATINVERT));
    EXPECT_EQ(CreatePatternBrush(nullptr), nullptr);
    SelectObject(dc.dc(), old);
    DeleteObject(white);
    DeleteObject(halftone);
    DeleteObject(pattern);
    // On a monochrome bitmap the pattern's bits are XORed in.
    HDC mono_dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, nullptr);
    HGDIOBJ old_bmp = SelectObject(mono_dc, mono);
    HBITMAP again = Halftone();
    HBRUSH mono_brush = CreatePatternBrush(again);
    HGDIOBJ old_brush = SelectObject(mono_dc, mono_brush);
    // The checks rely on the bitmap starting as zeros, so that XOR leaves the pattern itself: 1 at
    // (0,0), 0 at (1,0) and (0,1).
    PatBlt(mono_dc, 0, 0, 4, 2, PATINVERT);
    EXPECT_EQ(GetPixel(mono_dc, 0, 0), kWhite);
    EXPECT_EQ(GetPixel(mono_dc, 1, 0), kBlack);
    EXPECT_EQ(GetPixel(mono_dc, 0, 1), kBlack);
    SelectObject(mono_dc, old_brush);
    SelectObject(mono_dc, old_bmp);
    DeleteObject(mono_brush);
    DeleteObject(again);
    DeleteObject(mono);
    DeleteDC(mono_dc);
}
