// The full lyrics view's arithmetic: the line timer's steps over a table of
// positions (before the first line, on a line's time, between lines, the
// last line, two lines on one time), the blend, the drag's time and band,
// and the guide's time text.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "ui/lyrics/lyrics_motion.h"
#include "ui/lyrics/lyrics_style.h"

using namespace orvo::ui;
using platform::COLORREF;
using platform::RGB;

namespace {

// Calls the lyrics view's motion functions directly with made-up line times, so no window or clock
// takes part. The share of the time run from one line to the next drives both the 16-pixel scroll
// offset and the blend of the two line colours. LineTimerState carries the timer from tick to
// tick: the first tick on a line resets it and later ticks move it. From kHint to kText green
// rises while red and blue fall, so a blend in the wrong direction shows.
constexpr COLORREF kText = RGB(100, 110, 120);
constexpr COLORREF kHint = RGB(200, 10, 250);

// The times stay in the order given, unsorted; the lines share one text because just their times
// matter here.
std::deque<lyrics::LyricLine> Lines(std::vector<double> times) {
    std::deque<lyrics::LyricLine> lines;
    for (double t : times) lines.push_back({t, L"line"});
    return lines;
}

TEST(LyricsMotion, BlendColorStaysBetweenItsEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        // Weight of the second colour: 0 gives kHint and 1 gives kText. Values outside are
        // clamped, and NaN counts as 0.
        double f;
        COLORREF expected;
    };
    const Case cases[] = {
        {0, kHint},
        {1, kText},
        {0.5, RGB(150, 60, 185)},
        // 200 + 0.25 × (100 − 200) = 175; 10 + 25 = 35; 250 − 32.5 → 217 (toward zero)
        {0.25, RGB(175, 35, 217)},
        {-3, kHint},
        {7, kText},
        {nan, kHint},
        {inf, kText},
        {-inf, kHint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(BlendColor(kHint, kText, c.f), c.expected);
    }
}

TEST(LyricsMotion, LineFractionIsZeroWithoutALaterNextLine) {
    const auto lines = Lines({2, 4, 4, 6});
    struct Case {
        size_t line;
        double position;
        double expected;
    };
    const Case cases[] = {
        {0, 3, 0.5}, {0, 1, 0},   // before the first line: clamped
        {0, 9, 1},   {1, 4, 0},   // two lines on one time
        {2, 5, 0.5}, {3, 7, 0},   // the last line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " at " + std::to_string(c.position));
        EXPECT_DOUBLE_EQ(LineFraction(lines, c.line, c.position), c.expected);
    }
}

TEST(LyricsMotion, TheLineTimerAtPositions) {
    // Lines at 2, 4, 4 (two on one time), 6 and 10 seconds.
    const auto lines = Lines({2, 4, 4, 6, 10});
    struct Case {
        const char* name;
        double position;
        int current;
        bool second_redraws;  // a second tick at the same position
        double offset;        // after the second tick
        COLORREF current_color, next_color;
    };
    const Case cases[] = {
        {"before the first line", 1, 0, false, 0, kHint, kText},
        {"exactly at the first line", 2, 0, false, 0, kHint, kText},
        {"half way to the next", 3, 0, true, 8, RGB(150, 60, 185), RGB(150, 60, 185)},
        // A line becomes current only once its time has passed.
        {"exactly at a later line's time", 4, 0, true, 16, kText, kHint},
        {"on the second of two lines on one time", 5, 2, true, 8, RGB(150, 60, 185), RGB(150, 60, 185)},
        {"a tenth into a line", 6.45, 3, true, 1.6, BlendColor(kHint, kText, 0.1125), BlendColor(kText, kHint, 0.1125)},
        {"the last line", 30, 4, false, 0, kHint, kText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineTimerState state;
        // On a fresh state the first tick redraws and starts at offset 0 with unblended colours,
        // even at position 3, where the second tick goes to 8.
        EXPECT_TRUE(AdvanceLineTimer(lines, c.position, kText, kHint, &state));
        EXPECT_EQ(state.current, c.current);
        EXPECT_EQ(state.offset, 0);
        EXPECT_EQ(state.current_color, kHint);
        EXPECT_EQ(state.next_color, kText);
        EXPECT_EQ(AdvanceLineTimer(lines, c.position, kText, kHint, &state), c.second_redraws);
        EXPECT_EQ(state.current, c.current);
        EXPECT_DOUBLE_EQ(state.offset, c.offset);
        EXPECT_EQ(state.current_color, c.current_color);
        EXPECT_EQ(state.next_color, c.next_color);
    }
}

TEST(LyricsMotion, TheOffsetStepsByTenthsAndRedrawsOnlyWhenItsWholePartChanges) {
    const auto lines = Lines({0, 10, 20});
    LineTimerState state;
    ASSERT_TRUE(AdvanceLineTimer(lines, 0, kText, kHint, &state));
    // Ticks through the first line in quarters of a tenth.
    std::vector<double> offsets;
    // Steps of 0.25 s on a 10 s line make 39 ticks, but the offset grows by 1.6 once a second, so
    // 9 of them redraw.
    for (int quarter = 1; quarter < 40; ++quarter) {
        const bool redraw = AdvanceLineTimer(lines, quarter * 0.25, kText, kHint, &state);
        if (redraw) offsets.push_back(state.offset);
        EXPECT_EQ(state.current, 0);
    }
    const std::vector<double> expected = {1.6, 3.2, 4.8, 6.4, 8.0, 9.6, 11.2, 12.8, 14.4};
    ASSERT_EQ(offsets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(offsets[i], expected[i], 1e-9) << i;
    // The next line starts over.
    EXPECT_TRUE(AdvanceLineTimer(lines, 10.5, kText, kHint, &state));
    EXPECT_EQ(state.current, 1);
    EXPECT_EQ(state.offset, 0);
}

TEST(LyricsMotion, DragTimeMovesForwardUpwardsAndIsClamped) {
    // Five lines (n = 4, 16 × n = 64) spanning 40 seconds.
    const auto five = Lines({10, 20, 30, 40, 50});
    const auto one = Lines({12});
    const auto same = Lines({7, 7, 7});
    struct Case {
        const char* name;
        const std::deque<lyrics::LyricLine>* lines;
        double start_time;
        int start_y, y;
        double expected;
    };
    // The distance moved is divided by the smaller of start_y and 16 × n, then multiplied by the
    // span. From 32 to 16: 16 / 32 × 40 = 20, so 25 + 20 = 45; from 200 to 168: 32 / 64 × 40 = 20
    // again. The lower limit is 0 and not the first line's time, so 5 is a valid result.
    const Case cases[] = {
        {"up half the height", &five, 25, 32, 16, 45},
        {"down", &five, 25, 32, 48, 5},
        {"not moved", &five, 25, 32, 32, 25},
        {"past the last line", &five, 25, 32, 0, 50},
        {"before the start", &five, 25, 32, 100, 0},
        {"started at 16 × n", &five, 25, 64, 32, 45},
        {"started below 16 × n, moved up", &five, 25, 200, 168, 45},
        {"started below 16 × n, moved down", &five, 25, 200, 232, 5},
        {"one line", &one, 5, 40, 0, 5},
        {"one line, past it", &one, 20, 40, 0, 12},
        {"lines on one time", &same, 3, 10, -50, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double t = DragTime(*c.lines, c.start_time, c.start_y, c.y);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_DOUBLE_EQ(t, c.expected);
    }
}

TEST(LyricsMotion, TheDragBandMovesUpAsTheTimeRunsToTheNextLine) {
    const auto lines = Lines({10, 20, 20});
    EXPECT_EQ(DragBandTop(lines, 0, 10, 100), 100);
    // Half of the way from 10 to 20 moves the band up by 0.5 × 16 = 8 pixels.
    EXPECT_EQ(DragBandTop(lines, 0, 15, 100), 92);
    EXPECT_EQ(DragBandTop(lines, 0, 5, 100), 100);   // before the first line
    EXPECT_EQ(DragBandTop(lines, 1, 20, 100), 100);  // the next line on the same time
    EXPECT_EQ(DragBandTop(lines, 2, 25, 100), 100);  // the last line
}

TEST(LyricsMotion, GuideTimeAndWholeSeconds) {
    EXPECT_EQ(GuideTimeText(0), L"0:00");
    EXPECT_EQ(GuideTimeText(65.9), L"1:05");
    EXPECT_EQ(GuideTimeText(600), L"10:00");
    EXPECT_EQ(GuideTimeText(-3), L"0:00");
    EXPECT_EQ(GuideTimeText(std::numeric_limits<double>::quiet_NaN()), L"0:00");
    EXPECT_FALSE(WholeSecondApart(10.9, 10.0));
    EXPECT_TRUE(WholeSecondApart(11.0, 10.0));
    // The distance counts, not the whole parts: 9.5 and 10.2 lie in different seconds but are 0.7
    // apart.
    EXPECT_FALSE(WholeSecondApart(9.5, 10.2));
    EXPECT_TRUE(WholeSecondApart(8.9, 10.0));
    EXPECT_FALSE(WholeSecondApart(std::numeric_limits<double>::infinity(), 1));
}

}  // namespace
