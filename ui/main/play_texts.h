// What the main play-control window writes: the product name, the caption
// for an item, the play-state and channel texts, the time display, and the
// range the position slider gets for an item.
#pragma once

#include <string>
#include <vector>

namespace orvo::ui {

inline constexpr wchar_t kProductName[] = L"音乐Orvo";

// "状态: 播放" and the like; state 0 and unknown states give "状态: ".
std::wstring StatusText(int state);
// "状态: 缓冲 42%".
std::wstring BufferingText(int percent);
// "单声道" or "双声道"; null for any other count.
const wchar_t* ChannelText(int channels);
// The non-empty parts of artist, title and the product name joined by " - ".
std::wstring MediaCaption(const std::wstring& artist, const std::wstring& title);
// What the title label turns through: the title, or for an untagged item
// the title the song list shows (display_title); the artist when there is
// one; the product name.
std::vector<std::wstring> RotatingTitleTexts(const std::wstring& title, const std::wstring& display_title,
                                             const std::wstring& artist);
// "mm:ss" of whole seconds; minutes go past 99 rather than wrap.
std::wstring TimeText(double seconds);
// Whether the time display moves: by a whole second or more either way.
bool PositionMoved(double shown, double now);

// The position slider's range for an item: up to its whole seconds, or 2
// while its tags are not read; long items step by 1, short ones by 5.
struct PositionRange {
    int max = 0;
    int step = 0;
};
PositionRange PositionRangeFor(bool tags_read, double duration_seconds);

}  // namespace orvo::ui
