// The full lyrics view's arithmetic, apart from any window: how far the
// current line has run, what the 100 ms line timer changes at a position, and
// which time a drag points at. Lines are 16 pixels apart.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "lyrics/lyric_line.h"
#include "platform/gdi/gdi_types.h"

namespace orvo::ui {

inline constexpr int kLyricLineHeight = 16;

// How far `position` is from line i's time towards the next line's, within
// [0, 1]; 0 on the last line and when the next line's time is not later
// (two lines on one time), so no infinity or NaN comes out.
double LineFraction(const std::deque<lyrics::LyricLine>& lines, size_t i, double position);

// The timer's picture of the lines: the current line, its upward scroll (0
// to 14.4 in steps of 1.6) and the colours of the current and the next line.
struct LineTimerState {
    int current = -1;
    double offset = 0;
    platform::COLORREF current_color = 0;
    platform::COLORREF next_color = 0;
};

// One tick at `position` (lines not empty): a new current line starts
// unscrolled in the hint colour with the next in the text colour; on the
// same line the colours blend towards each other by the fraction run and the
// offset moves in tenths. True when the view is to be redrawn at once: a new
// line, or an offset whose whole part changed to above 0.
bool AdvanceLineTimer(const std::deque<lyrics::LyricLine>& lines, double position, platform::COLORREF text,
                      platform::COLORREF hint, LineTimerState* state);

// The time a drag from `start_y` (begun at `start_time`) to `y` points at:
// moving up moves forward by the lyrics' span over 16 × (lines − 1) pixels
// less the start height (16 × (lines − 1) alone when that is not positive),
// clamped to [0, last line's time]. Lines not empty; always finite.
double DragTime(const std::deque<lyrics::LyricLine>& lines, double start_time, int start_y, int y);

// The top of the current line's band while dragging, for the middle `m`:
// the line at the drag time moves up as the time runs towards the next.
int DragBandTop(const std::deque<lyrics::LyricLine>& lines, size_t line, double drag_time, int m);

// The guide's time of a line, "%d:%02d" (whole minutes, whole seconds).
std::wstring GuideTimeText(double seconds);

// Whether two times are at least a whole second apart (their difference
// truncated is not 0).
bool WholeSecondApart(double a, double b);

}  // namespace orvo::ui
