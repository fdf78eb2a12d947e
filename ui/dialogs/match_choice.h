// What the lyrics match dialog decides, apart from its widgets: the name its
// edit shows for a candidate, the countdown that closes it, and what OK
// asks for. The window has already downloaded the first candidate under its
// own name; OK on another row, or with the name edited, fetches that row
// under the edited name instead.
#pragma once

#include <deque>
#include <string>

#include "lyrics/lyrics_search.h"

namespace orvo::ui {

// The edit's text for a candidate: title, " - ", artist.
std::wstring MatchFileName(const lyrics::LyricsCandidate& candidate);

// The countdown text of control 1052.
std::wstring CountdownText(int seconds);

// The self-close: 10 down to 0 once a second, then OK on the eleventh tick.
// Any selection change stops it for good.
class MatchCountdown {
public:
    static constexpr int kStart = 10;

    struct Tick {
        std::wstring text;  // what control 1052 shows now
        bool close = false; // the countdown had run out: OK
    };
    Tick Next();
    void Stop() { running_ = false; }
    bool running() const { return running_; }
    int remaining() const { return remaining_; }

private:
    int remaining_ = kStart;
    bool running_ = true;
};

// OK's download: none (row -1) for the untouched first row, else the row
// and the name it is stored under (without ".lrc").
struct MatchChoice {
    int row = -1;
    std::wstring file_name;
    bool download() const { return row >= 0; }
};
// `row` is the selected row (in range), `edit_text` what the edit holds.
MatchChoice ChooseOnOk(const std::deque<lyrics::LyricsCandidate>& candidates, int row, const std::wstring& edit_text);

}  // namespace orvo::ui
