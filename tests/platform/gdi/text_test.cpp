#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/gdi_test_util.h"

using namespace platform;
using orvo_test::MemDC;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);

// The bounding box of the pixels that match; empty when none.
template <class Match>
RECT BoxOf(const MemDC& dc, Match match) {
    RECT r{dc.width(), dc.height(), 0, 0};
    const auto px = dc.Pixels();
    for (int y = 0; y < dc.height(); ++y)
        for (int x = 0; x < dc.width(); ++x)
            if (match(px[static_cast<size_t>(y) * dc.width() + x])) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r.right > r.left ? r : RECT{};
}

// The bounding box of every pixel that is not white.
RECT Ink(const MemDC& dc) {
    return BoxOf(dc, [](COLORREF c) { return c != kWhite; });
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

TEST(Fonts, GetObjectGivesBackTheRecordWithItsFaceCut) {
    // A face filling the whole array without a terminator, on the heap and
    // last in the record: reading past it would leave the allocation.
    auto unterminated = std::make_unique<LOGFONTW>();
    std::fill(std::begin(unterminated->lfFaceName), std::end(unterminated->lfFaceName), L'x');
    unterminated->lfHeight = 12;
    unterminated->lfWeight = 200;
    LOGFONTW lyrics;
    lyrics.lfHeight = -16;
    lyrics.lfWeight = FW_BOLD;
    lyrics.lfItalic = 1;
    std::wcscpy(lyrics.lfFaceName, L"Arial");
    LOGFONTW empty_face;
    empty_face.lfHeight = 20;
    struct Case {
        const char* name;
        const LOGFONTW* record;
        std::wstring face;
    };
    const Case cases[] = {
        {"terminated face", &lyrics, L"Arial"},
        {"unterminated face", unterminated.get(), std::wstring(LF_FACESIZE - 1, L'x')},
        {"no face", &empty_face, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HFONT font = CreateFontIndirectW(c.record);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
        LOGFONTW back;
        EXPECT_EQ(GetObjectW(font, sizeof back - 1, &back), 0);
        ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
        EXPECT_EQ(back.lfHeight, c.record->lfHeight);
        EXPECT_EQ(back.lfWeight, c.record->lfWeight);
        EXPECT_EQ(back.lfItalic, c.record->lfItalic);
        EXPECT_EQ(std::wstring(back.lfFaceName), c.face);
        // The record made again gives the same font.
        HFONT again = CreateFontIndirectW(&back);
        LOGFONTW twice;
        GetObjectW(again, sizeof twice, &twice);
        EXPECT_EQ(std::memcmp(&twice, &back, sizeof back), 0);
        DeleteObject(again);
        DeleteObject(font);
    }
    EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
    // A longer face given to CreateFontW is cut the same way.
    const std::wstring long_face(40, L'y');
    HFONT cut = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, long_face.c_str());
    LOGFONTW record;
    ASSERT_EQ(GetObjectW(cut, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(std::wstring(record.lfFaceName), long_face.substr(0, LF_FACESIZE - 1));
    DeleteObject(cut);
}

TEST(Fonts, TheStockGuiFontsRecordMakesTheSameFont) {
    // The lyrics view starts from this record and changes height and weight.
    LOGFONTW gui;
    ASSERT_EQ(GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), static_cast<int>(sizeof gui));
    EXPECT_EQ(gui.lfHeight, -12);
    EXPECT_NE(gui.lfFaceName[0], L'\0');
    MemDC dc(10, 10);
    SIZE stock, made;
    HGDIOBJ old = SelectObject(dc.dc(), GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(dc.dc(), L"中x", 2, &stock);
    HFONT copy = CreateFontIndirectW(&gui);
    SelectObject(dc.dc(), copy);
    GetTextExtentPoint32W(dc.dc(), L"中x", 2, &made);
    EXPECT_EQ(made, stock);
    SelectObject(dc.dc(), old);
    DeleteObject(copy);
}

TEST(Text, TextOutPutsTheCellsTopLeftAtThePoint) {
    const COLORREF kBlue = RGB(0, 0, 255);
    struct Case {
        const char* name;
        int bk_mode;
        POINT origin;
        bool clip;  // clip to the left half of the text
    };
    const Case cases[] = {
        {"transparent", TRANSPARENT, {0, 0}, false},
        {"opaque", OPAQUE, {0, 0}, false},
        {"moved origin", TRANSPARENT, {7, -3}, false},
        {"clipped", OPAQUE, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemDC dc(120, 50);
        dc.Fill(kWhite);
        SetBkMode(dc.dc(), c.bk_mode);
        SetBkColor(dc.dc(), kBlue);
        SetViewportOrgEx(dc.dc(), c.origin.x, c.origin.y, nullptr);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32W(dc.dc(), L"3:07 歌", 6, &size));
        const int x = 20, y = 15;
        if (c.clip) IntersectClipRect(dc.dc(), 0, 0, x + size.cx / 2, 50);
        ASSERT_TRUE(TextOutW(dc.dc(), x, y, L"3:07 歌词", 6));
        const int cell_right = c.clip ? x + size.cx / 2 : x + size.cx;
        const int ox = static_cast<int>(c.origin.x), oy = static_cast<int>(c.origin.y);
        const RECT cell{x + ox, y + oy, cell_right + ox, y + size.cy + oy};
        const RECT ink = Ink(dc);
        if (c.bk_mode == OPAQUE) {
            // The cell is filled from (x, y); its far edges may round up by
            // a pixel over the whole-pixel extent.
            const RECT fill = BoxOf(dc, [&](COLORREF px) { return px == kBlue; });
            EXPECT_EQ(fill.left, cell.left);
            EXPECT_EQ(fill.top, cell.top);
            EXPECT_GE(fill.right, cell.right);
            EXPECT_LE(fill.right, cell.right + 1);
            EXPECT_GE(fill.bottom, cell.bottom);
            EXPECT_LE(fill.bottom, cell.bottom + 1);
        } else {
            // The glyphs lie inside the cell and fill most of its width.
            ASSERT_NE(ink, RECT{});
            EXPECT_GE(ink.left, cell.left);
            EXPECT_LE(ink.left, cell.left + 2);
            EXPECT_LE(ink.right, cell.right);
            EXPECT_GE(ink.right, cell.right - 3);
            EXPECT_GT(ink.top, cell.top);
            EXPECT_LT(ink.bottom, cell.bottom);
        }
    }
}

TEST(Text, TextOutCountsAndBadArguments) {
    MemDC dc(60, 20);
    dc.Fill(kWhite);
    EXPECT_TRUE(TextOutW(dc.dc(), 0, 0, L"abc", 0));
    EXPECT_EQ(Ink(dc), RECT{});
    EXPECT_FALSE(TextOutW(dc.dc(), 0, 0, L"abc", -1));
    EXPECT_FALSE(TextOutW(dc.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(nullptr, 0, 0, L"abc", 3));
    // Only count characters are drawn, whatever follows them.
    SetBkMode(dc.dc(), TRANSPARENT);
    SIZE one;
    GetTextExtentPoint32W(dc.dc(), L"W", 1, &one);
    EXPECT_TRUE(TextOutW(dc.dc(), 0, 0, L"WWW", 1));
    EXPECT_LE(Ink(dc).right, one.cx);
}
