// LrcView: the mini lyrics strip's view. One line, the current one, centred
// in the hint colour; redrawn on every tick of the line timer, also when the
// line did not change. It takes no input: keys, clicks, moves and the wheel
// change nothing; only a right click opens the frame's context menu.
#pragma once

#include "ui/lyrics/lyrics_view.h"

namespace orvo::ui {

class LrcView : public LyricsView {
public:
    // How many times the view was drawn, for tools and tests.
    unsigned paints() const { return paints_; }

protected:
    bool OnViewMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                       platform::LRESULT& result) override;
    void OnLineTimer() override;
    void DrawLines(platform::HDC hdc, const platform::RECT& client) override;

private:
    unsigned paints_ = 0;
};

}  // namespace orvo::ui
