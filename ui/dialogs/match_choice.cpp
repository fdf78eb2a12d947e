#include "ui/dialogs/match_choice.h"

#include <cwchar>

namespace orvo::ui {

std::wstring MatchFileName(const lyrics::LyricsCandidate& candidate) {
    return candidate.title + L" - " + candidate.artist;
}

std::wstring CountdownText(int seconds) {
    wchar_t text[64];
    std::swprintf(text, 64, L"（%d 秒后自动关闭）", seconds);
    return text;
}

MatchCountdown::Tick MatchCountdown::Next() {
    Tick tick;
    if (!running_) return tick;
    tick.text = CountdownText(remaining_);
    // Shown with 0 on the eleventh tick: then the dialog closes itself.
    if (remaining_ == 0) {
        tick.close = true;
        running_ = false;
    } else {
        --remaining_;
    }
    return tick;
}

MatchChoice ChooseOnOk(const std::deque<lyrics::LyricsCandidate>& candidates, int row, const std::wstring& edit_text) {
    MatchChoice choice;
    if (row < 0 || static_cast<size_t>(row) >= candidates.size()) return choice;
    // The first row as it came is what the window fetched already.
    if (row == 0 && edit_text == MatchFileName(candidates.front())) return choice;
    choice.row = row;
    choice.file_name = edit_text;
    return choice;
}

}  // namespace orvo::ui
