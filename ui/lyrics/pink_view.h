// PinkView: the full lyrics window's view. Several lines at a time, the
// current one in the middle: its colour fades from the hint colour to the
// text colour while the next line's fades the other way, and the text
// creeps up a tenth of a line at a time as the line's time runs out.
// Dragging the lyrics up or down picks a time (shown on a guide across the
// middle) and seeks there on release; Escape or a lost capture cancels.
#pragma once

#include "ui/lyrics/lyrics_motion.h"
#include "ui/lyrics/lyrics_view.h"

namespace orvo {
class ISyncPlayer;
}

namespace orvo::ui {

class PinkView : public LyricsView {
public:
    // The guide's pen and time.
    static constexpr platform::COLORREF kGuideColor = platform::RGB(141, 158, 190);

    void SetLyrics(lyrics::lyrics_holder* holder) override;
    // The player a drag seeks (none: a drag seeks nothing); not counted.
    void set_player(ISyncPlayer* player) { player_ = player; }

    double offset() const { return timer_.offset; }
    platform::COLORREF current_color() const { return timer_.current_color; }
    platform::COLORREF next_color() const { return timer_.next_color; }
    bool dragging() const { return dragging_; }
    double drag_time() const { return drag_time_; }

protected:
    bool OnViewMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                       platform::LRESULT& result) override;
    void OnLineTimer() override;
    void DrawLines(platform::HDC hdc, const platform::RECT& client) override;

private:
    void BeginDrag(int y);
    void DragTo(int y);
    void EndDrag(bool seek);
    void DrawGuide(platform::HDC hdc, const platform::RECT& client, int m, size_t line);

    ISyncPlayer* player_ = nullptr;
    LineTimerState timer_;
    bool dragging_ = false;
    int drag_start_y_ = 0;
    double drag_start_time_ = 0;
    double drag_time_ = 0;
};

}  // namespace orvo::ui
