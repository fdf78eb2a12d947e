#include "ui/main/frame_mini_ctrl.h"

#include <string>

#include "platform/tray/tray_icon.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/shapes/shape_label.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/main_command.h"
#include "ui/main/control_frame.h"
#include "ui/main/play_texts.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Controls of theme window 34 besides those both main frames share.
enum Control : int {
    kMiniLyricsToggle = 51,
};

// Shared with the full window's lyrics window: one setting for both.
constexpr wchar_t kShowLyricsKey[] = L"ui.show-lyrics";

}  // namespace

FrameMiniCtrl::~FrameMiniCtrl() { DestroyWindow(); }

void FrameMiniCtrl::OpenShownFrames() {
    if (config_ && config_->GetBool(kShowLyricsKey) && !StripOpen()) ToggleStrip();
}

void FrameMiniCtrl::CloseOwnedFrames() {
    const bool strip_open = StripOpen();
    if (strip_) strip_->DestroyWindow();
    strip_.reset();
    if (config_) config_->SetInt(kShowLyricsKey, strip_open ? 1 : 0);
}

bool FrameMiniCtrl::OnOwnCommand(unsigned id) {
    switch (id) {
    case kMiniLyricsToggle:
    case ID_TOGGLE_LYRICS: ToggleStrip(); return true;
    // The equalizer and the play list belong to the full window.
    case ID_TOGGLE_EQ:
    case ID_TOGGLE_PLAYLIST: return true;
    default: return false;
    }
}

bool FrameMiniCtrl::OnOwnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) != SC_MINIMIZE) return false;
    DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
    // Minimised, the mini controller lives on as the tray icon alone;
    // without an icon a tray host shows, it stays minimised instead, so
    // that the user can still reach the player.
    const HWND controller = player_ ? player_->GetMainWindow() : nullptr;
    if (controller && TrayIconShown(controller)) DestroyWindow();
    return true;
}

void FrameMiniCtrl::BringToFront() {
    SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (strip_) SetWindowPos(strip_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void FrameMiniCtrl::SetStayOnTop(bool on) {
    SetWindowPos(hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    if (StripOpen()) strip_->SetStayOnTop(on);
}

bool FrameMiniCtrl::StripOpen() const { return strip_ && strip_->hwnd() && IsWindow(strip_->hwnd()); }

void FrameMiniCtrl::ToggleStrip() {
    if (StripOpen()) {
        strip_->DestroyWindow();
        strip_.reset();
        return;
    }
    if (!strip_) strip_ = std::make_unique<FrameMiniLrc>();
    strip_->CreateLyricsFrame(player_);
}

HRESULT FrameMiniCtrl::OnNotify(int new_state, int old_state) {
    if (old_state == kPlayBuffering) buffering_ = false;
    ShowTransport(this, new_state);
    if (new_state == kPlayStopped) {
        ResetDisplay();
    } else if (new_state == kPlayPlaying) {
        ComPtr<IMedia> item;
        if (player_ && SUCCEEDED(player_->GetCurrentMedia(item.put())) && item) DisplayMedia(item.get());
    }
    InvalidateRect(hwnd(), nullptr, TRUE);
    return 0;
}

void FrameMiniCtrl::ResetDisplay() {
    SetWindowText(hwnd(), kProductName);
    if (auto* title = Skin::FindShapeAs<Skin::ShapeLabel>(this, kShapeTitle)) title->SetText(kProductName);
}

void FrameMiniCtrl::DisplayMedia(IMedia* item) {
    const std::wstring title = item->GetTitle(), artist = item->GetArtist();
    SetWindowText(hwnd(), MediaCaption(artist, title).c_str());
    ShowRotatingTitle(this, item);
}

}  // namespace orvo::ui
