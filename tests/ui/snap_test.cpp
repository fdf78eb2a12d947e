// The snapping rules on plain rectangles: which frames touch, how a moving
// rectangle is pulled onto edges, how drag groups chain and how corrections
// add up over the frames that move together.
#include <gtest/gtest.h>

#include <map>

#include "ui/snap/magnetic.h"

using namespace platform;
using namespace orvo::ui;

namespace {

// Fake handles with rectangles: the rules only ever ask for a rectangle.
class Desk {
public:
    HWND Add(RECT r) {
        HWND h = reinterpret_cast<HWND>(static_cast<intptr_t>(0x100 + rects_.size()));
        rects_[h] = r;
        return h;
    }
    void Remove(HWND h) { rects_.erase(h); }
    WindowRectFn Fn() const {
        return [this](HWND h, RECT* out) {
            auto it = rects_.find(h);
            if (it == rects_.end()) return false;
            *out = it->second;
            return true;
        };
    }

private:
    std::map<HWND, RECT> rects_;
};

const RECT kWork{0, 0, 1000, 800};

class Magnetic : public ::testing::Test {
protected:
    void SetUp() override { Magnets() = MegenticArray{}; }
    void TearDown() override { Magnets() = MegenticArray{}; }
};

TEST(RectsTouch, SideBySideAboveAndSharedEdges) {
    struct Case {
        RECT a, b;
        bool touch;
        const char* what;
    };
    const RECT a{0, 0, 100, 50};
    const Case cases[] = {
        {a, {100, 10, 200, 60}, true, "right neighbour"},
        {a, {101, 10, 200, 60}, false, "one pixel apart"},
        {a, {100, 50, 200, 100}, true, "corners meeting"},
        {a, {100, 51, 200, 100}, false, "diagonal, apart"},
        {a, {20, 50, 120, 90}, true, "below"},
        {a, {20, 51, 120, 90}, false, "below, one pixel apart"},
        {a, {-80, -30, 20, 0}, true, "above"},
        {a, {0, 20, 60, 80}, true, "overlapping, left edges shared"},
        {a, {40, 20, 100, 80}, true, "overlapping, right edges shared"},
        {{0, 0, 50, 100}, {20, 0, 80, 60}, true, "overlapping, top edges shared"},
        {{0, 0, 50, 100}, {20, 40, 80, 100}, true, "overlapping, bottom edges shared"},
        {a, {10, 10, 90, 40}, false, "inside, no edge shared"},
        {a, {500, 500, 600, 600}, false, "far apart"},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false, "empty union"},
        {{100, 0, 100, 50}, a, false, "an empty rectangle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectsTouch(c.a, c.b), c.touch) << c.what;
        EXPECT_EQ(RectsTouch(c.b, c.a), c.touch) << c.what << " (swapped)";
    }
}

TEST(SnapEdges, WorkAreaPullsFromInsideWithinTenPixels) {
    struct Case {
        RECT r;
        SnapCorrection want;
        const char* what;
    };
    const Case cases[] = {
        {{5, 100, 305, 250}, {-5, {}}, "5 px from the left edge"},
        {{10, 100, 310, 250}, {-10, {}}, "10 px: still snaps"},
        {{11, 100, 311, 250}, {}, "11 px: does not"},
        {{-5, 100, 295, 250}, {5, {}}, "5 px over the left edge"},
        {{695, 100, 995, 250}, {5, {}}, "near the right edge"},
        {{300, 3, 600, 153}, {{}, -3}, "near the top"},
        {{300, 645, 600, 795}, {{}, 5}, "near the bottom"},
        {{8, 792, 308, 808}, {-8, -8}, "a corner, both ways"},
        {{400, 400, 500, 500}, {}, "the middle"},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapEdges(c.r, kWork, false), c.want) << c.what;
}

TEST(SnapEdges, FramesPullFromOutsideAndAlign) {
    struct Case {
        RECT r;
        SnapCorrection want;
        const char* what;
    };
    const RECT o{100, 100, 400, 250};
    const Case cases[] = {
        {{408, 120, 608, 220}, {-8, {}}, "right of it, 8 px gap"},
        {{411, 120, 611, 220}, {}, "right of it, 11 px gap"},
        {{-190, 130, 90, 230}, {10, {}}, "left of it, 10 px gap"},
        {{107, 255, 407, 355}, {-7, -5}, "below, gap 5, left edges 7 apart"},
        {{150, -45, 350, 95}, {{}, 5}, "above, gap 5"},
        {{408, 400, 608, 500}, {}, "right of it but far below"},
        // Narrow: its right edge is near o's left (-5), but its left edge is
        // near o's left too, and the later rule wins (+5).
        {{95, 120, 105, 200}, {5, {}}, "later rule overrides"},
        {{340, 130, 395, 220}, {5, {}}, "inside, right edges near"},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapEdges(c.r, o, true), c.want) << c.what;
}

TEST(MagnetDelta, NegativeDeltasSurviveThePacking) {
    const POINT cases[] = {{0, 0}, {5, -3}, {-20, 0}, {0, -1}, {-32768, 32767}, {32767, -32768}, {-1, -1}};
    for (const POINT& p : cases) {
        const WPARAM w = PackMagnetDelta(p.x, p.y);
        EXPECT_EQ(UnpackMagnetDelta(w), p) << p.x << "," << p.y;
        EXPECT_EQ(static_cast<int16_t>(HIWORD(w)), p.x);
        EXPECT_EQ(static_cast<int16_t>(LOWORD(w)), p.y);
    }
}

TEST_F(Magnetic, SixFramesRegisterAndASeventhDoesNot) {
    HWND h[7];
    for (int i = 0; i < 7; ++i) h[i] = reinterpret_cast<HWND>(static_cast<intptr_t>(0x10 + i));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RegisterSnapWindow(h[i]), i);
    EXPECT_EQ(RegisterSnapWindow(h[6]), kSnapSlots);
    EXPECT_EQ(UnregisterSnapWindow(h[6]), kSnapSlots);
    EXPECT_EQ(UnregisterSnapWindow(h[2]), 2);
    EXPECT_EQ(RegisterSnapWindow(h[6]), 2) << "the freed slot is reused";
}

TEST_F(Magnetic, DragGroupsChainThroughTouchingFrames) {
    Desk desk;
    HWND main = desk.Add({100, 100, 400, 250});
    HWND list = desk.Add({100, 250, 400, 500});   // below main
    HWND lyrics = desk.Add({400, 300, 600, 450});  // right of list, not touching main
    HWND eq = desk.Add({800, 100, 1000, 250});     // apart
    for (HWND h : {eq, lyrics, list, main}) RegisterSnapWindow(h);
    BuildDragGroup(Magnets(), main, desk.Fn());
    const std::array<HWND, kSnapSlots> want{main, list, lyrics, nullptr, nullptr, nullptr};
    EXPECT_EQ(Magnets().group, want);

    // A frame that is gone is no link in the chain.
    desk.Remove(list);
    BuildDragGroup(Magnets(), main, desk.Fn());
    const std::array<HWND, kSnapSlots> alone{main, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(Magnets().group, alone);
}

TEST_F(Magnetic, UnregisteringAlsoLeavesTheDragGroup) {
    Desk desk;
    HWND main = desk.Add({100, 100, 400, 250});
    HWND list = desk.Add({100, 250, 400, 500});
    HWND eq = desk.Add({400, 100, 600, 250});
    for (HWND h : {main, list, eq}) RegisterSnapWindow(h);
    BuildDragGroup(Magnets(), main, desk.Fn());
    ASSERT_EQ(Magnets().group[2], eq);
    UnregisterSnapWindow(list);
    const std::array<HWND, kSnapSlots> want{main, eq, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(Magnets().group, want);
}

TEST(SnapDelta, CorrectionsAccumulateOverTheMovers) {
    Desk desk;
    HWND main = desk.Add({12, 100, 312, 250});
    HWND list = desk.Add({12, 250, 312, 500});
    HWND target = desk.Add({300, 505, 600, 700});
    const HWND movers[] = {main, list};
    const HWND targets[] = {target};
    // main moved by -5 lands 7 px from the work area's left edge: -7 more.
    // list, moved by the corrected -12, has its bottom 5 px above target's
    // top: +5 downwards, which the whole group takes.
    EXPECT_EQ(SnapDelta({-5, 0}, movers, targets, kWork, desk.Fn()), (POINT{-12, 5}));
    // Nothing near: the delta stays.
    EXPECT_EQ(SnapDelta({200, 0}, movers, {}, kWork, desk.Fn()), (POINT{200, 0}));
}

TEST_F(Magnetic, AMainFrameCarriesItsGroupAndOthersMoveAlone) {
    Desk desk;
    HWND main = desk.Add({100, 100, 400, 250});
    HWND list = desk.Add({100, 250, 400, 500});
    HWND eq = desk.Add({700, 100, 900, 250});
    for (HWND h : {main, list, eq}) RegisterSnapWindow(h);
    BuildDragGroup(Magnets(), main, desk.Fn());

    // The main frame drags the list along.
    auto move = SnapFrameMove(Magnets(), main, true, {150, 120}, kWork, desk.Fn());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->position, (POINT{150, 120}));
    EXPECT_EQ(move->carried, std::vector<HWND>{list});

    // The list dragged alone snaps onto the main frame's bottom edge.
    auto alone = SnapFrameMove(Magnets(), list, false, {104, 257}, kWork, desk.Fn());
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->position, (POINT{100, 250}));
    EXPECT_TRUE(alone->carried.empty());

    // Snapping to the eq frame, 6 px away, moves the group by the corrected delta.
    auto near_eq = SnapFrameMove(Magnets(), main, true, {394, 100}, kWork, desk.Fn());
    ASSERT_TRUE(near_eq);
    EXPECT_EQ(near_eq->position, (POINT{400, 100}));
    EXPECT_EQ(near_eq->delta, (POINT{300, 0}));

    // A move that ends where it started is no move.
    EXPECT_FALSE(SnapFrameMove(Magnets(), main, true, {100, 100}, kWork, desk.Fn()));
}

TEST_F(Magnetic, AGroupThatIsNotItsOwnIsNotCarried) {
    Desk desk;
    HWND main = desk.Add({100, 100, 400, 250});
    HWND mini = desk.Add({100, 600, 400, 630});
    HWND list = desk.Add({100, 250, 400, 500});
    for (HWND h : {main, mini, list}) RegisterSnapWindow(h);
    BuildDragGroup(Magnets(), main, desk.Fn());
    auto move = SnapFrameMove(Magnets(), mini, true, {150, 700}, kWork, desk.Fn());
    ASSERT_TRUE(move);
    EXPECT_TRUE(move->carried.empty());
}

TEST_F(Magnetic, AnUnregisteredSeventhFrameStillSnaps) {
    Desk desk;
    HWND frames[6];
    for (int i = 0; i < 6; ++i) frames[i] = desk.Add({i * 150, 0, i * 150 + 100, 60});
    for (HWND h : frames) ASSERT_LT(RegisterSnapWindow(h), kSnapSlots);
    HWND seventh = desk.Add({300, 400, 400, 460});
    EXPECT_EQ(RegisterSnapWindow(seventh), kSnapSlots);
    // Dragged to 7 px below frame 2, it snaps onto it.
    auto move = SnapFrameMove(Magnets(), seventh, false, {300, 67}, kWork, desk.Fn());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->position, (POINT{300, 60}));
    // It is no target for the others: frame 2 dragged onto it stays put.
    auto other = SnapFrameMove(Magnets(), frames[2], false, {300, 333}, kWork, desk.Fn());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->position, (POINT{300, 333}));
}

}  // namespace
