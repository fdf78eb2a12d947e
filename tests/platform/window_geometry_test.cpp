/*
 * Checks rectangles, point mapping and failure results over a chain of three nested windows. The
 * fixture builds a fresh chain for each test, and a child's position counts from its parent's
 * client area, so the expected screen values are sums along the chain. Destroying the top window
 * takes its descendants with it, and it has to come before the class is unregistered, since a
 * class with a living window stays registered.
 */
#include <gtest/gtest.h>

#include "platform/window/geometry.h"
#include "tests/platform/window_test_support.h"

using namespace platform;

namespace {

class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc;
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = L"test.geometry";
        RegisterClass(&wc);
        top_ = Make(100, 50, 60, 40, nullptr);
        child_ = Make(10, 6, 20, 12, top_);
        grandchild_ = Make(4, 3, 8, 5, child_);
        ASSERT_TRUE(top_ && child_ && grandchild_);
    }
    void TearDown() override {
        DestroyWindow(top_);
        UnregisterClass(L"test.geometry");
    }
    static HWND Make(int x, int y, int w, int h, HWND parent) {
        return CreateWindowEx(0, L"test.geometry", L"", parent ? WS_CHILD : WS_POPUP, x, y, w, h, parent, nullptr,
                              nullptr, nullptr);
    }
    HWND top_ = nullptr, child_ = nullptr, grandchild_ = nullptr;
};

TEST_F(WindowGeometryTest, RectanglesFollowTheParentChain) {
    struct Case {
        HWND* hwnd;
        RECT client;
        RECT window;  // screen
    };
    // Offsets add up while sizes stay: the grandchild starts at 100 + 10 + 4 = 114 and 50 + 6 + 3
    // = 59, and its 8 by 5 size puts the exclusive right and bottom edges at 122 and 64.
    const Case cases[] = {
        {&top_, {0, 0, 60, 40}, {100, 50, 160, 90}},
        {&child_, {0, 0, 20, 12}, {110, 56, 130, 68}},
        {&grandchild_, {0, 0, 8, 5}, {114, 59, 122, 64}},
    };
    for (const Case& c : cases) {
        RECT client, window;
        ASSERT_TRUE(GetClientRect(*c.hwnd, &client));
        ASSERT_TRUE(GetWindowRect(*c.hwnd, &window));
        EXPECT_EQ(client, c.client);
        EXPECT_EQ(window, c.window);
    }
    EXPECT_EQ(GetParent(grandchild_), child_);
    EXPECT_EQ(GetParent(top_), nullptr);
}

TEST_F(WindowGeometryTest, PointsMapBetweenClientAreasAndTheScreen) {
    POINT pts[2] = {{0, 0}, {8, 5}};
    // The result packs the shift added to every point, x in the low word and y in the high one: 10
    // + 4 = 14 and 6 + 3 = 9.
    const int shift = MapWindowPoints(grandchild_, top_, pts, 2);
    EXPECT_EQ(pts[0], (POINT{14, 9}));
    EXPECT_EQ(pts[1], (POINT{22, 14}));
    EXPECT_EQ(LOWORD(shift), 14);
    EXPECT_EQ(HIWORD(shift), 9);

    // The other way the shift is negative, as 16-bit words.
    POINT back{14, 9};
    const int negative = MapWindowPoints(top_, grandchild_, &back, 1);
    EXPECT_EQ(back, (POINT{0, 0}));
    // LOWORD is unsigned, so -14 reads as 65522 until the cast.
    EXPECT_EQ(static_cast<int16_t>(LOWORD(negative)), -14);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(negative)), -9);

    POINT p{1, 2};
    ASSERT_TRUE(ClientToScreen(child_, &p));
    EXPECT_EQ(p, (POINT{111, 58}));
    ASSERT_TRUE(ScreenToClient(child_, &p));
    EXPECT_EQ(p, (POINT{1, 2}));

    // A zero shift is not a failure.
    POINT same{3, 3};
    // A stale error is planted first, so the check below proves that success clears it.
    SetLastError(ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MapWindowPoints(child_, child_, &same, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(same, (POINT{3, 3}));
}

TEST_F(WindowGeometryTest, DeadHandlesAndBadSizesFailCleanly) {
    HWND gone = Make(1, 1, 5, 5, top_);
    ASSERT_TRUE(DestroyWindow(gone));
    // Recognisable values show that a failed call leaves its output alone.
    RECT r{7, 7, 7, 7};
    POINT p{5, 5};
    EXPECT_FALSE(GetClientRect(gone, &r));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(r, (RECT{7, 7, 7, 7}));
    EXPECT_FALSE(ClientToScreen(gone, &p));
    EXPECT_EQ(MapWindowPoints(gone, top_, &p, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(p, (POINT{5, 5}));

    // A negative size is an empty window, not an inverted rectangle.
    HWND flat = Make(2, 2, -5, -1, top_);
    ASSERT_TRUE(GetClientRect(flat, &r));
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
}

}  // namespace
