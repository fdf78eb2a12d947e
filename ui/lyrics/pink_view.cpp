/*
 * Paints the lyrics around the middle of the window and lets a vertical drag pick a time to seek
 * to. The line timer moves timer_ on (offset and two colours) and DrawLines reads it back when the
 * view paints. During a drag the timer does nothing and drag_time_ decides which line is drawn
 * where. A drag starts in BeginDrag, and each way of ending it, by release, Escape, lost capture
 * or detaching, goes through EndDrag.
 */
#include "ui/lyrics/pink_view.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/input.h"
#include "ui/player/sync_player.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Without DT_NOPREFIX an ampersand in a lyric would vanish and underline the letter after it.
constexpr UINT kLineFormat = DT_NOPREFIX | DT_SINGLELINE | DT_CENTER;
// The guide's marks reach this far above and below the middle.
constexpr int kMarkReach = 5;
// The guide's time stands this far left of the right edge.
constexpr int kTimeInset = 40;

void DrawLine(HDC hdc, const lyrics::LyricLine& line, int top, int width, COLORREF color) {
    SetTextColor(hdc, color);
    RECT band{0, top, width, top + kLyricLineHeight};
    DrawTextW(hdc, line.text.c_str(), -1, &band, kLineFormat);
}

}  // namespace

// The fresh state keeps the old lyrics' offset and fading colours off the new ones. Detaching also
// ends a running drag, without a seek, since its time belonged to the lines just removed.
void PinkView::SetLyrics(lyrics::lyrics_holder* holder) {
    timer_ = LineTimerState{};
    LyricsView::SetLyrics(holder);
    if (!holder && dragging_) EndDrag(false);
}

bool PinkView::OnViewMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    result = 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
        if (HasLines()) BeginDrag(GET_Y_LPARAM(lparam));
        return true;
    case WM_MOUSEMOVE:
        if (dragging_) DragTo(GET_Y_LPARAM(lparam));
        return true;
    case WM_LBUTTONUP:
        if (dragging_) EndDrag(true);
        return true;
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE && dragging_) EndDrag(false);
        return true;
    case WM_CAPTURECHANGED:
        // A menu or another window took the mouse: the drag ends as with Escape.
        if (dragging_ && reinterpret_cast<HWND>(lparam) != hwnd()) EndDrag(false);
        return true;
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// Both times start at the playing position, so a quick click without movement leaves nothing to
// seek.
void PinkView::BeginDrag(int y) {
    drag_start_time_ = drag_time_ = position_;
    dragging_ = true;
    drag_start_y_ = y;
    SetCapture(hwnd());
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void PinkView::DragTo(int y) {
    if (!HasLines()) return;
    // Measured from the drag's start, not from the last move, so small moves dropped below still
    // count in the next one.
    const double t = DragTime(holder_->lines(), drag_start_time_, drag_start_y_, y);
    if (!WholeSecondApart(t, drag_time_)) return;
    drag_time_ = t;
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void PinkView::EndDrag(bool seek) {
    // Ended before the capture goes, so its change notice finds no drag.
    dragging_ = false;
    // After a lost capture another window may hold the mouse, and its capture must stay.
    if (GetCapture() == hwnd()) ReleaseCapture();
    if (seek && player_ && WholeSecondApart(drag_time_, position_)) player_->Seek(drag_time_);
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void PinkView::OnLineTimer() {
    if (dragging_ || !HasLines()) return;
    // Worked out on a copy, because the current line is kept in the base class and has to be
    // carried in and, after a change, back out.
    LineTimerState state = timer_;
    state.current = current_;
    const LyricsColors& c = colors();
    if (!AdvanceLineTimer(holder_->lines(), position_, c.text, c.hint, &state)) {
        timer_ = state;  // the colours move on; they show with the next redraw
        return;
    }
    timer_ = state;
    current_ = state.current;
    RedrawNow();
}

void PinkView::DrawLines(HDC hdc, const RECT& client) {
    const std::deque<lyrics::LyricLine>& lines = holder_->lines();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int m = height / 2;
    size_t r = static_cast<size_t>(current_);
    // The offset lifts the current line: with a height of 200 and an offset of 6 its top is at 94.
    int top = m - static_cast<int>(timer_.offset);
    if (dragging_) {
        r = holder_->line_at(drag_time_);
        top = DragBandTop(lines, r, drag_time_, m);
    }
    DrawLine(hdc, lines[r], top, width, timer_.current_color);
    if (r + 1 < lines.size()) DrawLine(hdc, lines[r + 1], top + kLyricLineHeight, width, timer_.next_color);
    for (size_t i = r + 2; i < lines.size(); ++i) {
        const int band = top + static_cast<int>(i - r) * kLyricLineHeight;
        if (band >= height) break;
        DrawLine(hdc, lines[i], band, width, colors().text);
    }
    // Testing before the decrement keeps the unsigned index from wrapping: r = 2 visits 1 and 0, r
    // = 0 visits nothing.
    for (size_t i = r; i-- > 0;) {
        const int band = top - static_cast<int>(r - i) * kLyricLineHeight;
        if (band + kLyricLineHeight <= 0) break;
        DrawLine(hdc, lines[i], band, width, colors().text);
    }
    if (dragging_) DrawGuide(hdc, client, m, r);
}

// The time shown is that of the picked line, while a release seeks to drag_time_, which may lie
// further into the line. LineTo leaves out its end point, so the side marks cover m - 5 to m + 4.
void PinkView::DrawGuide(HDC hdc, const RECT& client, int m, size_t line) {
    const int width = client.right - client.left;
    HPEN pen = CreatePen(PS_SOLID, 1, kGuideColor);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, 0, m, nullptr);
    LineTo(hdc, width, m);
    MoveToEx(hdc, 0, m - kMarkReach, nullptr);
    LineTo(hdc, 0, m + kMarkReach);
    MoveToEx(hdc, width - 1, m - kMarkReach, nullptr);
    LineTo(hdc, width - 1, m + kMarkReach);
    // The pen has to be out of the device context before it can be deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
    const std::wstring time = GuideTimeText(holder_->lines()[line].seconds);
    SetTextColor(hdc, kGuideColor);
    TextOutW(hdc, width - kTimeInset, m + 1, time.c_str(), static_cast<int>(time.size()));
}

}  // namespace orvo::ui
