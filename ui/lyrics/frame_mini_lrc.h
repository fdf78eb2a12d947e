// FrameMiniLrc: the one-line lyrics strip beside the mini controller (class
// "orvo.MiniLyrics", theme window 35), which opens and closes it. It finds
// and follows the playing track's lyrics as the lyrics window does, in an
// LrcView that follows the strip's width only; the strip is never taller
// than 22 pixels, whoever sizes it.
#pragma once

#include "ui/lyrics/lrc_view.h"
#include "ui/lyrics/lyrics_frame.h"

namespace orvo::ui {

class FrameMiniLrc : public LyricsFrame<FrameMiniLrc, LrcView> {
public:
    static constexpr int kThemeWindow = 35;
    static constexpr const wchar_t* kPlaceKey = L"ui.place-minilyrics";
    static constexpr Skin::PlaceKind kPlaceKind = Skin::PlaceKind::kPositionAndSize;
    static constexpr bool kViewFollowsHeight = false;
    static constexpr int kMaxHeight = 22;

    using LyricsFrame::LyricsFrame;

    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result) {
        if (msg == platform::WM_GETMINMAXINFO) {
            if (auto* info = reinterpret_cast<platform::MINMAXINFO*>(lparam)) info->ptMaxTrackSize.y = kMaxHeight;
            result = 0;
            return platform::TRUE;
        }
        return LyricsFrame::ProcessFrameMessage(hwnd, msg, wparam, lparam, result);
    }
};

}  // namespace orvo::ui
