#include "ui/main/frame_mini_ctrl.h"

#include <string>

#include "platform/menu/system_menu.h"
#include "platform/tray/tray_icon.h"
#include "platform/widgets/window_icon.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/shapes/shape_label.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/main_command.h"
#include "ui/main/control_frame.h"
#include "ui/main/play_texts.h"
#include "ui/snap/placement.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Controls of theme window 34 besides those both main frames share.
enum Control : int {
    kFullMode = 6,
    kMiniLyricsToggle = 51,
};

constexpr wchar_t kPlaceKey[] = L"ui.place-minicontrol";
// Shared with the full window's lyrics window: one setting for both.
constexpr wchar_t kShowLyricsKey[] = L"ui.show-lyrics";
// System menu item of the frame: rearrange the windows.
constexpr WPARAM kRearrangeItem = 103;
constexpr UINT kIconResource = 128;

}  // namespace

FrameMiniCtrl::~FrameMiniCtrl() { DestroyWindow(); }

HWND FrameMiniCtrl::CreateMini() {
    Skin::EnsureScreenWorkArea();
    // The theme hook gives the size and WM_CREATE the place.
    return CreateFrame(kMiniControlClass, kProductName, RECT{0, 0, 0, 0});
}

HRESULT FrameMiniCtrl::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
        *out = static_cast<ISyncPlayEvent*>(this);
    } else if (iid == IID_IConfigSink) {
        *out = static_cast<IConfigSink*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

void FrameMiniCtrl::OnTheme(Skin::ISkinScheme* scheme) {
    if (scheme && scheme->GetControlCount(kThemeWindow) > 0) FitToBackground(scheme);
}

BOOL FrameMiniCtrl::ProcessFrameMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd);
        return FALSE;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return FALSE;
    case WM_COMMAND:
        OnCommand(LOWORD(wparam));
        result = 0;
        return TRUE;
    case WM_HSCROLL:
        OnHScroll(wparam, lparam);
        result = 0;
        return TRUE;
    case WM_SYSCOMMAND:
        return OnSysCommand(wparam) ? TRUE : FALSE;
    case WM_INITMENU:
        EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
        return FALSE;
    case WM_CONTEXTMENU:
        ShowFramePopup(hwnd, config_.get(), POINT{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))},
                       true);
        result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

void FrameMiniCtrl::OnCreate(HWND hwnd) {
    GetConfig(config_.put());
    if (config_) EventReceiver<IConfigSink>::Advise(config_.get());
    RestorePlace(hwnd);
    if (config_ && config_->GetBool(kShowLyricsKey)) ToggleStrip();
    if (ISyncPlayer* player = FramePlayer()) {
        EventReceiver<ISyncPlayEvent>::Advise(player);
        ShowVolume(this, player, config_.get());
        ComPtr<IMedia> item;
        if (SUCCEEDED(player->GetCurrentMedia(item.put())) && item) DisplayMedia(item.get());
        int state = 0;
        player->GetState(&state);
        OnNotify(state, 0);
    }
    if (const HICON icon = LoadIcon(nullptr, kIconResource)) {
        platform::SendMessage(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        platform::SendMessage(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    const HMENU system_menu = GetSystemMenu(hwnd, FALSE);
    EnableMenuItem(system_menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
    InsertMenu(system_menu, 5, MF_BYPOSITION | MF_STRING, kRearrangeItem, L"重新排列");
    if (config_ && config_->GetBool(L"ui.staytop")) SetStayOnTop(true);
}

void FrameMiniCtrl::RestorePlace(HWND hwnd) {
    RECT place;
    if (!ReadPlacementRect(config_.get(), kPlaceKey, &place)) {
        Skin::ISkinScheme* scheme = GetScheme();
        Skin::ControlInfo first;
        if (!scheme || scheme->GetControlAt(kThemeWindow, 0, &first) != S_OK) return;
        place = first.place;
    }
    SetWindowPos(hwnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FrameMiniCtrl::OnDestroy(HWND hwnd) {
    const bool strip_open = StripOpen();
    if (strip_) strip_->DestroyWindow();
    strip_.reset();
    if (config_) config_->SetInt(kShowLyricsKey, strip_open ? 1 : 0);
    SaveWindowPlacement(hwnd, config_.get(), kPlaceKey);
    EventReceiver<ISyncPlayEvent>::Unadvise();
    EventReceiver<IConfigSink>::Unadvise();
    config_.Reset();
}

void FrameMiniCtrl::OnCommand(unsigned id) {
    switch (id) {
    case kShapeHide: PostMainCommand(ID_HIDE_FRAMES); return;
    case kFullMode: PostMainCommand(ID_FULL_MODE); return;
    case kShapePlay: SendMainCommand(PlayButtonCommand(this)); return;
    case kShapePause: SendMainCommand(ID_PAUSE); return;
    case kShapeStop: SendMainCommand(ID_STOP); return;
    case kShapePrevious: SendMainCommand(ID_PREV); return;
    case kShapeNext: SendMainCommand(ID_NEXT); return;
    case kShapeMute: ToggleMute(this, config_.get()); return;
    case ID_EXIT: SendMainCommand(ID_EXIT); return;
    case kMiniLyricsToggle:
    case ID_TOGGLE_LYRICS: ToggleStrip(); return;
    // The equalizer and the play list belong to the full window.
    case ID_TOGGLE_EQ:
    case ID_TOGGLE_PLAYLIST:
    default: return;
    }
}

void FrameMiniCtrl::OnHScroll(WPARAM wparam, LPARAM lparam) {
    // Only the volume's release acts; its position is a signed 16-bit word.
    if (LOWORD(wparam) != SB_ENDSCROLL || lparam != kShapeVolume) return;
    if (ISyncPlayer* player = FramePlayer()) player->SetVolume(static_cast<int16_t>(HIWORD(wparam)));
}

bool FrameMiniCtrl::OnSysCommand(WPARAM command) {
    switch (command & 0xFFF0) {
    case SC_MINIMIZE: {
        DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
        // Minimised, the mini controller lives on as the tray icon alone;
        // without an icon a tray host shows, it stays minimised instead, so
        // that the user can still reach the player.
        ISyncPlayer* player = FramePlayer();
        const HWND controller = player ? player->GetMainWindow() : nullptr;
        if (controller && TrayIconShown(controller)) DestroyWindow();
        return true;
    }
    case SC_RESTORE:
        DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
        if (config_ && config_->GetBool(kShowLyricsKey) && !StripOpen()) ToggleStrip();
        return true;
    case SC_CLOSE:
        DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
        PostMainCommand(ID_EXIT);
        return true;
    default:
        if (command == kRearrangeItem) {
            PostMainCommand(ID_REARRANGE);
            return true;
        }
        return false;
    }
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
    strip_->CreateLyricsFrame();
}

HRESULT FrameMiniCtrl::OnNotify(int new_state, int old_state) {
    if (old_state == kPlayBuffering) buffering_ = false;
    ShowTransport(this, new_state);
    if (new_state == kPlayStopped) {
        ResetDisplay();
    } else if (new_state == kPlayPlaying) {
        ISyncPlayer* player = FramePlayer();
        ComPtr<IMedia> item;
        if (player && SUCCEEDED(player->GetCurrentMedia(item.put())) && item) DisplayMedia(item.get());
    }
    InvalidateRect(hwnd(), nullptr, TRUE);
    return 0;
}

HRESULT FrameMiniCtrl::OnMediaOpened(IMedia* item) {
    if (item) DisplayMedia(item);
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
