/*
 * Computes what the lyrics view shows at a playback position and where a drag leads, from the line
 * times alone. LineFraction is the base: the timer step takes its colours and scroll from it, and
 * the drag band its height. The only state is the LineTimerState the caller keeps between ticks.
 */
#include "ui/lyrics/lyrics_motion.h"

#include <cmath>
#include <cwchar>

#include "ui/lyrics/lyrics_style.h"

namespace orvo::ui {

namespace {

constexpr double kOffsetStep = 1.6;  // a tenth of a line, rounded as drawn

double Clamp01(double f) {
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(f > 0)) return 0;
    return f > 1 ? 1 : f;
}

}  // namespace

double LineFraction(const std::deque<lyrics::LyricLine>& lines, size_t i, double position) {
    if (i + 1 >= lines.size()) return 0;
    const double span = lines[i + 1].seconds - lines[i].seconds;
    if (!(span > 0)) return 0;
    return Clamp01((position - lines[i].seconds) / span);
}

bool AdvanceLineTimer(const std::deque<lyrics::LyricLine>& lines, double position, platform::COLORREF text,
                      platform::COLORREF hint, LineTimerState* state) {
    if (lines.empty()) return false;
    const int i = static_cast<int>(lyrics::lyric_line_at(lines, position));
    // The state starts at -1, so the first tick always lands here and asks for a redraw.
    if (i != state->current) {
        state->current = i;
        state->offset = 0;
        state->current_color = hint;
        state->next_color = text;
        return true;
    }
    if (static_cast<size_t>(i) + 1 >= lines.size()) return false;
    const double f = LineFraction(lines, static_cast<size_t>(i), position);
    state->current_color = BlendColor(hint, text, f);
    state->next_color = BlendColor(text, hint, f);
    // At a fraction of 0.37 the tenths are 3 and the offset is 4.8; at 0.42 it is 6.4, and the
    // whole part going from 4 to 6 causes a redraw.
    const double offset = std::trunc(f * 10) * kOffsetStep;
    if (std::trunc(offset) == std::trunc(state->offset) || !(std::trunc(offset) > 0)) return false;
    state->offset = offset;
    return true;
}

double DragTime(const std::deque<lyrics::LyricLine>& lines, double start_time, int start_y, int y) {
    if (lines.empty()) return 0;
    const int n = lines.size() > 1 ? static_cast<int>(lines.size()) - 1 : 1;
    // Started below the lyrics' height: the plain height keeps up moving forward.
    int divisor = kLyricLineHeight * n - start_y;
    // Keeps the divisor above zero, so dragging up still means a later time.
    if (divisor <= 0) divisor = kLyricLineHeight * n;
    const double last = lines.back().seconds;
    // With 11 lines from 0 to 100 seconds and a start at y 60, the divisor is 160 - 60 = 100, so
    // 10 pixels up add 10 seconds.
    double t = start_time + static_cast<double>(start_y - y) * (last - lines.front().seconds) / divisor;
    if (!std::isfinite(t)) t = start_time;
    if (t <= 0) return 0;
    return t >= last ? last : t;
}

int DragBandTop(const std::deque<lyrics::LyricLine>& lines, size_t line, double drag_time, int m) {
    if (line + 1 >= lines.size()) return m;
    // Halfway to the next line, a middle of 100 gives a top of 92.
    return static_cast<int>(m - kLyricLineHeight * LineFraction(lines, line, drag_time));
}

std::wstring GuideTimeText(double seconds) {
    // Checked before the cast, since converting an infinity or NaN to an integer is undefined.
    const long whole = seconds > 0 && std::isfinite(seconds) ? static_cast<long>(seconds) : 0;
    wchar_t text[32];
    std::swprintf(text, 32, L"%ld:%02ld", whole / 60, whole % 60);
    return text;
}

bool WholeSecondApart(double a, double b) {
    // The truncation works alike in both directions: differences of 0.9 and -0.9 give 0, while
    // -1.2 gives -1 and counts.
    const double d = std::trunc(a - b);
    return std::isfinite(d) && d != 0;
}

}  // namespace orvo::ui
