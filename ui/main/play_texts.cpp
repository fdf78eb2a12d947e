/*
 * Turns play states, channel counts, tags and seconds into the text the player windows show, and
 * works out the position slider's range. Nothing is remembered between calls.
 */
#include "ui/main/play_texts.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

namespace orvo::ui {

namespace {

// Indexed by play state; 0 (closed) shows nothing.
const wchar_t* const kStateNames[] = {L"",     L"停止", L"暂停", L"播放", L"快进", L"快退",
                                      L"缓冲", L"等待", L"完成", L"传输", L"就绪", L"连接"};

}  // namespace

std::wstring StatusText(int state) {
    // The bound comes from the table itself, so a name added there is accepted without a change
    // here.
    const bool known = state >= 0 && state < static_cast<int>(std::size(kStateNames));
    return std::wstring(L"状态: ") + (known ? kStateNames[state] : L"");
}

std::wstring BufferingText(int percent) { return L"状态: 缓冲 " + std::to_wstring(percent) + L"%"; }

const wchar_t* ChannelText(int channels) {
    if (channels == 1) return L"单声道";
    if (channels == 2) return L"双声道";
    return nullptr;
}

std::wstring MediaCaption(const std::wstring& artist, const std::wstring& title) {
    std::wstring caption;
    // The separator follows each part, so an empty artist leaves no stray dash: title "B" alone
    // gives "B - " and then the product name.
    for (const std::wstring* part : {&artist, &title})
        if (!part->empty()) caption += *part + L" - ";
    return caption + kProductName;
}

std::vector<std::wstring> RotatingTitleTexts(const std::wstring& title, const std::wstring& display_title,
                                             const std::wstring& artist) {
    std::vector<std::wstring> texts;
    const std::wstring& shown = title.empty() ? display_title : title;
    if (!shown.empty()) texts.push_back(shown);
    if (!artist.empty()) texts.push_back(artist);
    // Added unconditionally, so the list is never empty.
    texts.emplace_back(kProductName);
    return texts;
}

std::wstring TimeText(double seconds) {
    // Zero and negative times show 00:00. Fractions are cut, not rounded: 6125.9 becomes 6125 and
    // prints as 102:05.
    const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

bool PositionMoved(double shown, double now) { return static_cast<long>(std::fabs(now - shown)) > 0; }

PositionRange PositionRangeFor(bool tags_read, double duration_seconds) {
    PositionRange range;
    range.max = tags_read ? static_cast<int>(duration_seconds) : 2;
    // Exactly 60 seconds still counts as short and steps by 5; 61 steps by 1.
    range.step = range.max > 60 ? 1 : 5;
    return range;
}

}  // namespace orvo::ui
