#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_test_util.h"

using namespace platform;
using orvo_test::MemDC;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// The bounding box of every pixel that is not white; empty when none.
RECT Ink(const MemDC& dc) {
    RECT r{dc.width(), dc.height(), 0, 0};
    const auto px = dc.Pixels();
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x)
            if (px[static_cast<size_t>(y) * dc.width() + x] != kWhite) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r.right > r.left ? r : RECT{};
}

int Width(HDC dc, const wchar_t* text, UINT format) {
    RECT r{0, 0, 1000, 100};
    DrawTextW(dc, text, -1, &r, format | DT_CALCRECT | DT_SINGLELINE);
    return r.right;
}

}  // namespace

TEST(Text, EllipsisKeepsLongTextInsideANarrowRectangle) {
    MemDC dc(200, 40);
    dc.Fill(kWhite);
    SetBkMode(dc.dc(), TRANSPARENT);
    SelectObject(dc.dc(), GetStockObject(DEFAULT_GUI_FONT));
    const wchar_t* text = L"这是一首名字很长很长的歌曲 - A very long title";
    RECT r{10, 5, 70, 30};
    // No clipping: only the ellipsis keeps the text inside.
    DrawTextW(dc.dc(), text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    const RECT ink = Ink(dc);
    ASSERT_NE(ink, RECT{}) << "nothing drawn";
    EXPECT_GE(ink.left, r.left);
    EXPECT_LE(ink.right, r.right);
    EXPECT_GE(ink.top, r.top);
    EXPECT_LE(ink.bottom, r.bottom);
    // Without the ellipsis the same text runs far past the rectangle.
    MemDC wide(400, 40);
    wide.Fill(kWhite);
    SetBkMode(wide.dc(), TRANSPARENT);
    DrawTextW(wide.dc(), text, -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(Ink(wide).right, r.right + 100);
}

TEST(Text, CjkGlyphsAreDrawnInTheTextColour) {
    MemDC dc(60, 20);
    dc.Fill(kWhite);
    SetBkMode(dc.dc(), TRANSPARENT);
    SetTextColor(dc.dc(), RGB(255, 0, 0));
    RECT r{0, 0, 60, 20};
    DrawTextW(dc.dc(), L"播放", -1, &r, DT_LEFT | DT_SINGLELINE);
    // Glyph edges are smoothed: count the pixels that lean to red.
    const auto px = dc.Pixels();
    EXPECT_GT(std::count_if(px.begin(), px.end(), [](COLORREF c) { return GetRValue(c) == 255 && GetGValue(c) < 160 && GetGValue(c) == GetBValue(c); }), 15);
    EXPECT_EQ(std::count_if(px.begin(), px.end(), [](COLORREF c) { return GetGValue(c) != GetBValue(c) || GetRValue(c) != 255; }), 0);
    // Each character is about as wide as the font is tall: a real CJK face.
    SIZE size;
    ASSERT_TRUE(GetTextExtentPoint32W(dc.dc(), L"播放", 2, &size));
    EXPECT_GE(size.cx, 20);
    EXPECT_LE(size.cx, 28);
}

TEST(Text, SingleLineCentringAndOpaqueBackground) {
    MemDC dc(100, 40);
    dc.Fill(kWhite);
    SetBkMode(dc.dc(), TRANSPARENT);
    RECT r{0, 0, 100, 40};
    DrawTextW(dc.dc(), L"中中", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const RECT ink = Ink(dc);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 2.5);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 20, 3);
    // OPAQUE fills behind the text with the background colour.
    MemDC opaque(100, 40);
    opaque.Fill(kWhite);
    SetBkColor(opaque.dc(), RGB(0, 0, 255));
    DrawTextW(opaque.dc(), L"中", -1, &r, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(opaque.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(opaque.At(90, 30), kWhite);
}

TEST(Text, PrefixesUnderlineAndDoubleAmpersandsShowOne) {
    MemDC dc(10, 10);
    // "A&&B" shows "A&B"; "A&B" shows "AB"; DT_NOPREFIX shows the text as it is.
    EXPECT_EQ(Width(dc.dc(), L"A&&B", 0), Width(dc.dc(), L"A&B", DT_NOPREFIX));
    EXPECT_EQ(Width(dc.dc(), L"A&B", 0), Width(dc.dc(), L"AB", DT_NOPREFIX));
    EXPECT_GT(Width(dc.dc(), L"A&B", DT_NOPREFIX), Width(dc.dc(), L"AB", DT_NOPREFIX));
    // The marked character is underlined: more ink than without the mark.
    auto ink_count = [](const wchar_t* text) {
        MemDC m(60, 20);
        m.Fill(kWhite);
        SetBkMode(m.dc(), TRANSPARENT);
        RECT r{0, 0, 60, 20};
        DrawTextW(m.dc(), text, -1, &r, DT_SINGLELINE);
        const auto px = m.Pixels();
        return std::count_if(px.begin(), px.end(), [](COLORREF c) { return c != kWhite; });
    };
    EXPECT_GT(ink_count(L"&x"), ink_count(L"x"));
}

TEST(Text, FontHeightsAndWeights) {
    MemDC dc(10, 10);
    SIZE normal, tall, cell;
    HFONT f20 = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    HFONT c20 = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"WenQuanYi Micro Hei");
    HFONT b20 = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    HGDIOBJ old = SelectObject(dc.dc(), GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc.dc(), L"中", 1, &normal);
    SelectObject(dc.dc(), f20);
    GetTextExtentPoint32W(dc.dc(), L"中", 1, &tall);
    SelectObject(dc.dc(), c20);
    GetTextExtentPoint32W(dc.dc(), L"中", 1, &cell);
    // Bold strokes are heavier (the face has no bold of its own: Qt thickens it).
    auto ink = [](HFONT font) {
        MemDC m(120, 30);
        m.Fill(kWhite);
        SetBkMode(m.dc(), TRANSPARENT);
        SelectObject(m.dc(), font);
        RECT r{0, 0, 120, 30};
        DrawTextW(m.dc(), L"Wide text 宽", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        const auto px = m.Pixels();
        return std::count_if(px.begin(), px.end(), [](COLORREF c) { return GetRValue(c) < 128; });
    };
    // A negative height is the character size, a positive one the whole line.
    EXPECT_EQ(normal.cx, 12);
    EXPECT_EQ(tall.cx, 20);
    EXPECT_LE(cell.cy, 20);
    EXPECT_LT(cell.cx, 20);
    EXPECT_GT(ink(b20), ink(f20));
    SelectObject(dc.dc(), old);
    for (HFONT f : {f20, c20, b20}) EXPECT_TRUE(DeleteObject(f));
}
