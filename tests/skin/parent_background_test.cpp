/*
 * Runs Skin::PaintParentBackground on real windows and reads the target bitmap back pixel by
 * pixel. The fixture makes a 60x40 parent, a 20x12 child at (10, 6) and a memory DC of the child's
 * size. PatternProc logs the two painting messages and draws a pattern coded by coordinates, from
 * which ExpectPainted can tell whose client area was drawn and at what offset. The log g_received
 * is shared by the windows and the tests, so it must be empty before a call whose messages are
 * counted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/window/geometry.h"
#include "platform/window/window.h"
#include "skin/parent_background.h"

using namespace platform;

namespace {

// Every pixel of the pattern has its own colour: (x, y) of the painting
// window's client area.
COLORREF PatternAt(int x, int y) { return RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 77); }
// The pattern's blue is 77 and this one's is 255, so an unpainted pixel can't pass for a painted
// one.
constexpr COLORREF kBlank = RGB(255, 255, 255);

struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Received> g_received;

LRESULT PatternProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // WM_ERASEBKGND is only logged and goes on to DefWindowProc; the pattern comes from
    // WM_PRINTCLIENT alone.
    if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) g_received.push_back({hwnd, msg, wparam, lparam});
    if (msg == WM_PRINTCLIENT) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        RECT client;
        GetClientRect(hwnd, &client);
        // SetPixel takes logical coordinates, so the viewport origin and clip that the caller left
        // on the DC decide where these pixels land and which are dropped.
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) SetPixel(dc, x, y, PatternAt(x, y));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

class ParentBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc;
        wc.lpfnWndProc = &PatternProc;
        wc.lpszClassName = L"test.pattern";
        RegisterClass(&wc);
        g_received.clear();
        // The parent stands away from the screen's origin: only its client
        // coordinates may matter.
        parent_ = CreateWindowEx(0, L"test.pattern", L"", WS_POPUP, 100, 50, 60, 40, nullptr, nullptr, nullptr,
                                 nullptr);
        // The x and y offsets differ, so a swapped pair would show up in the colours.
        child_ = CreateWindowEx(0, L"test.pattern", L"", WS_CHILD, 10, 6, 20, 12, parent_, nullptr, nullptr,
                                nullptr);
        ASSERT_TRUE(parent_ && child_);
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(nullptr, 20, 12);
        // The bitmap selected before is kept because ours can't be deleted while a DC still holds
        // it.
        old_ = SelectObject(dc_, bitmap_);
        HBRUSH white = CreateSolidBrush(kBlank);
        RECT all{0, 0, 20, 12};
        FillRect(dc_, &all, white);
        DeleteObject(white);
    }
    void TearDown() override {
        // Takes the child and any grandchild with it. This comes before UnregisterClass, which
        // fails while windows of the class exist.
        DestroyWindow(parent_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        UnregisterClass(L"test.pattern");
    }

    // Compares every device pixel of the DC with the pattern of the painting
    // window seen from offset, inside drawable (device coordinates), and with
    // blank outside it.
    void ExpectPainted(POINT offset, POINT origin, HRGN drawable) {
        POINT saved;
        // GetPixel takes logical coordinates and PtInRegion gets device ones; with the origin at
        // zero the two agree.
        SetViewportOrgEx(dc_, 0, 0, &saved);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                // With origin (2, 1) and offset (10, 6), device pixel (5, 3) is logical (3, 2) and
                // must show the pattern of (13, 8).
                const COLORREF want = PtInRegion(drawable, x, y)
                                          ? PatternAt(x - origin.x + offset.x, y - origin.y + offset.y)
                                          : kBlank;
                ASSERT_EQ(GetPixel(dc_, x, y), want) << "at " << x << "," << y;
            }
        SetViewportOrgEx(dc_, saved.x, saved.y, nullptr);
    }

    HWND parent_ = nullptr;
    HWND child_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(ParentBackgroundTest, ChildShowsParentPatternAtItsOffset) {
    EXPECT_EQ(Skin::PaintParentBackground(child_, dc_, nullptr), 0);

    // Fatal on a mismatch, as the entries are indexed below. The order counts too: erase first,
    // then print, both on the caller's own DC.
    ASSERT_EQ(g_received.size(), 2u);
    const WPARAM dc = reinterpret_cast<WPARAM>(dc_);
    EXPECT_EQ(g_received[0].hwnd, parent_);
    EXPECT_EQ(g_received[0].msg, WM_ERASEBKGND);
    EXPECT_EQ(g_received[0].wparam, dc);
    EXPECT_EQ(g_received[1].hwnd, parent_);
    EXPECT_EQ(g_received[1].msg, WM_PRINTCLIENT);
    EXPECT_EQ(g_received[1].wparam, dc);
    EXPECT_EQ(g_received[1].lparam, PRF_CLIENT);

    HRGN all = CreateRectRgn(0, 0, 20, 12);
    ExpectPainted({10, 6}, {0, 0}, all);
    DeleteObject(all);
    POINT origin;
    GetViewportOrgEx(dc_, &origin);
    EXPECT_EQ(origin, (POINT{0, 0}));
    // GetClipRgn returns 0 only when the DC has no clip region, so a leftover clip covering the
    // whole bitmap would fail here as well.
    EXPECT_EQ(GetClipRgn(dc_, all = CreateRectRgn(0, 0, 0, 0)), 0);
    DeleteObject(all);
}

// With a rectangle only its part of the DC is painted, under whatever clip
// and viewport origin the DC had, and both are back afterwards.
TEST_F(ParentBackgroundTest, RectanglePaintsOnlyItsPartAndRestoresTheDc) {
    struct Case {
        const char* name;
        std::optional<RECT> clip;  // device coordinates
        POINT origin;
        RECT rect;  // logical coordinates
    };
    // In device coordinates the second case leaves {3, 2, 6, 7} to paint. The third moves the
    // rectangle to {5, 3, 10, 8}, well inside its clip. In the last the bitmap's edge stops the
    // painting at x 19 and y 11.
    const Case cases[] = {
        {"no clip", std::nullopt, {0, 0}, {3, 2, 8, 7}},
        {"clip cuts the rectangle", RECT{0, 0, 6, 12}, {0, 0}, {3, 2, 8, 7}},
        {"moved origin", RECT{1, 1, 19, 11}, {2, 1}, {3, 2, 8, 7}},
        {"rectangle beyond the DC", std::nullopt, {0, 0}, {15, 8, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBRUSH white = CreateSolidBrush(kBlank);
        RECT all{0, 0, 20, 12};
        // The previous case's clip and origin must go before the fill, or it would whiten only
        // part of the bitmap.
        SelectClipRgn(dc_, nullptr);
        SetViewportOrgEx(dc_, 0, 0, nullptr);
        FillRect(dc_, &all, white);
        DeleteObject(white);

        HRGN clip_before = nullptr;
        if (c.clip) {
            clip_before = CreateRectRgnIndirect(&*c.clip);
            // The DC takes a copy of the region, so clip_before stays ours to compare with later
            // and to delete.
            SelectClipRgn(dc_, clip_before);
        }
        SetViewportOrgEx(dc_, c.origin.x, c.origin.y, nullptr);
        g_received.clear();

        EXPECT_EQ(Skin::PaintParentBackground(child_, dc_, &c.rect), 0);
        EXPECT_EQ(g_received.size(), 2u);

        // GetClipRgn fills a region that already exists, hence the empty one made here.
        HRGN clip_after = CreateRectRgn(0, 0, 0, 0);
        if (c.clip) {
            EXPECT_EQ(GetClipRgn(dc_, clip_after), 1);
            EXPECT_TRUE(EqualRgn(clip_after, clip_before));
        } else {
            EXPECT_EQ(GetClipRgn(dc_, clip_after), 0);
        }
        POINT origin;
        GetViewportOrgEx(dc_, &origin);
        EXPECT_EQ(origin, c.origin);

        // The rectangle is logical and the clip is in device units, so the origin is added before
        // the two are intersected.
        HRGN drawable = CreateRectRgn(c.rect.left + c.origin.x, c.rect.top + c.origin.y, c.rect.right + c.origin.x,
                                      c.rect.bottom + c.origin.y);
        if (clip_before) CombineRgn(drawable, drawable, clip_before, RGN_AND);
        ExpectPainted({10, 6}, c.origin, drawable);
        DeleteObject(drawable);
        DeleteObject(clip_after);
        if (clip_before) DeleteObject(clip_before);
    }
}

TEST_F(ParentBackgroundTest, WindowWithoutParentPaintsItself) {
    // The window is then its own background at offset (0, 0), and its 60x40 client area covers the
    // whole DC.
    EXPECT_EQ(Skin::PaintParentBackground(parent_, dc_, nullptr), 0);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].hwnd, parent_);
    EXPECT_EQ(g_received[1].hwnd, parent_);
    HRGN all = CreateRectRgn(0, 0, 20, 12);
    ExpectPainted({0, 0}, {0, 0}, all);
    DeleteObject(all);
}

TEST_F(ParentBackgroundTest, GrandchildSeesItsParentNotTheTopWindow) {
    // At (4, 3) in the child it is at (14, 9) in the top window, so painting from the wrong
    // ancestor would give other colours.
    HWND grandchild = CreateWindowEx(0, L"test.pattern", L"", WS_CHILD, 4, 3, 8, 5, child_, nullptr, nullptr,
                                     nullptr);
    ASSERT_TRUE(grandchild);
    EXPECT_EQ(Skin::PaintParentBackground(grandchild, dc_, nullptr), 0);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[1].hwnd, child_);
    // The child paints only its own 20x12 client area.
    HRGN painted = CreateRectRgn(0, 0, 16, 9);
    // Seen from (4, 3), the child's 20x12 area reaches 16 pixels right and 9 down; the rest stays
    // blank.
    ExpectPainted({4, 3}, {0, 0}, painted);
    DeleteObject(painted);
}

}  // namespace
