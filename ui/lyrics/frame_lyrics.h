// FrameLyrics: the full player's lyrics window (class "orvo.Lyrics", theme
// window 32), opened and closed by the main window. It shows the playing
// track's lyrics in a PinkView that follows the frame's width and height.
#pragma once

#include "ui/lyrics/lyrics_frame.h"
#include "ui/lyrics/pink_view.h"

namespace orvo::ui {

class FrameLyrics : public LyricsFrame<FrameLyrics, PinkView> {
public:
    static constexpr int kThemeWindow = 32;
    static constexpr const wchar_t* kPlaceKey = L"ui.place-lyrics";
    static constexpr Skin::PlaceKind kPlaceKind = Skin::PlaceKind::kPositionAndSize;
    static constexpr bool kViewFollowsHeight = true;

    using LyricsFrame::LyricsFrame;
};

}  // namespace orvo::ui
