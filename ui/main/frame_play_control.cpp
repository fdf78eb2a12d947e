#include "ui/main/frame_play_control.h"

#include <cwchar>
#include <memory>
#include <string>

#include "core/handed_path.h"
#include "core/media_library.h"
#include "platform/gdi/window_paint.h"
#include "platform/menu/system_menu.h"
#include "platform/menu/track_popup.h"
#include "platform/widgets/screen_area.h"
#include "platform/widgets/window_icon.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"
#include "ui/commands/main_command.h"
#include "ui/commands/shared_menu.h"
#include "ui/main/control_frame.h"
#include "ui/main/play_texts.h"
#include "ui/snap/placement.h"
#include "ui/snap/work_area.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Controls of theme window 30.
enum Control : int {
    kHide = 3,
    kMenu = 5,
    kMini = 6,
    kPlay = 10,
    kPause = 11,
    kStop = 12,
    kPrevious = 13,
    kNext = 14,
    kMute = 15,
    kPosition = 20,
    kTime = 21,
    kChannels = 22,
    kState = 23,
    kTitle = 24,
    kVolume = 25,
    kVisualPlace = 26,
    kLyricsToggle = 51,
    kEqToggle = 52,
    kListToggle = 53,
    kOpen = 54,
};

constexpr wchar_t kPlaceKey[] = L"ui.place-control";
// The second instance's data word.
constexpr ULONG_PTR kCommandLineData = 1;
// System menu item of the frame: rearrange the windows.
constexpr WPARAM kRearrangeItem = 103;
constexpr UINT kIconResource = 128;

ISyncPlayer* Player() { return FramePlayer(); }
double PlayerPosition(ISyncPlayer* player) { return FramePlayerPosition(player); }

constexpr wchar_t kShowEqKey[] = L"ui.show-eq";
constexpr wchar_t kShowLyricsKey[] = L"ui.show-lyrics";
constexpr wchar_t kShowListKey[] = L"ui.show-medialist";

template <class Frame>
bool HasWindow(const std::unique_ptr<Frame>& frame) {
    return frame && frame->hwnd() && IsWindow(frame->hwnd());
}

// A window the main window opens: closed (object and all) when it has a
// window, else made, object first when missing; each restores its own place.
template <class Frame, class Make>
void ToggleOwnedFrame(std::unique_ptr<Frame>& frame, Make make) {
    if (HasWindow(frame)) {
        frame->DestroyWindow();
        frame.reset();
        return;
    }
    if (!frame) frame = std::make_unique<Frame>();
    make(*frame);
}

// Closes the window and tells whether it was open.
template <class Frame>
bool CloseOwnedFrame(std::unique_ptr<Frame>& frame) {
    const bool open = HasWindow(frame);
    if (frame) frame->DestroyWindow();
    frame.reset();
    return open;
}

}  // namespace

FramePlayControl::~FramePlayControl() {
    DestroyWindow();
}

HWND FramePlayControl::CreateControl() {
    Skin::EnsureScreenWorkArea();
    // The theme hook gives the size and WM_CREATE the place.
    return CreateFrame(kPlayControlClass, kProductName, RECT{0, 0, 0, 0});
}

HRESULT FramePlayControl::QueryInterface(REFIID iid, void** out) {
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

void FramePlayControl::OnTheme(Skin::ISkinScheme* scheme) {
    RECT area;
    if (!scheme || scheme->GetControlCount(kThemeWindow) <= 0 || !scheme->GetPartRect(kThemeWindow, 0, 0, &area))
        return;
    SetWindowPos(hwnd(), nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    HRGN region = nullptr;
    if (scheme->CreatePartRegion(kThemeWindow, 0, 0, 0, &region) && region) SetWindowRgn(hwnd(), region, TRUE);
    if (view_) {
        HBITMAP background = nullptr;
        scheme->CreatePartBitmap(kThemeWindow, kVisualPlace, 0, 0, &background);
        view_->SetBackground(background);
        InvalidateRect(view_->hwnd(), nullptr, FALSE);
    }
}

BOOL FramePlayControl::ProcessFrameMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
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
    case WM_COPYDATA:
        result = OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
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

void FramePlayControl::OnCreate(HWND hwnd) {
    GetConfig(config_.put());
    if (config_) EventReceiver<IConfigSink>::Advise(config_.get());
    RestorePlace(hwnd);
    OpenShownFrames();
    if (ISyncPlayer* player = Player()) {
        int state = 0;
        player->GetState(&state);
        if (state != kPlayClosed && ShowVisualSetting()) VisualOn();
    }
    if (ISyncPlayer* player = Player()) {
        EventReceiver<ISyncPlayEvent>::Advise(player);
        ShowVolume(this, player, config_.get());
        ComPtr<IMedia> item;
        if (SUCCEEDED(player->GetCurrentMedia(item.put())) && item) DisplayMedia(item.get(), PlayerPosition(player));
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

void FramePlayControl::RestorePlace(HWND hwnd) {
    RECT place;
    if (!ReadPlacementRect(config_.get(), kPlaceKey, &place)) {
        Skin::ISkinScheme* scheme = GetScheme();
        Skin::ControlInfo first;
        if (!scheme || FAILED(scheme->GetControlAt(kThemeWindow, 0, &first))) return;
        place = first.place;
    }
    SetWindowPos(hwnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FramePlayControl::OnDestroy(HWND hwnd) {
    CloseOwnedFrames();
    SaveWindowPlacement(hwnd, config_.get(), kPlaceKey);
    VisualOff();
    EventReceiver<ISyncPlayEvent>::Unadvise();
    EventReceiver<IConfigSink>::Unadvise();
    config_.Reset();
}

void FramePlayControl::OnCommand(unsigned id) {
    switch (id) {
    case kHide: PostMainCommand(ID_HIDE_FRAMES); return;
    case kMenu:
        if (Skin::Shape* button = FindShape(kMenu)) {
            RECT place{0, 0, 0, 0};
            button->GetRect(&place);
            ShowFramePopup(hwnd(), config_.get(), POINT{place.left, place.bottom}, false);
        }
        return;
    case kMini: PostMainCommand(ID_MINI_MODE); return;
    case kPlay: SendMainCommand(PlayButtonCommand(this)); return;
    case kPause: SendMainCommand(ID_PAUSE); return;
    case kStop: SendMainCommand(ID_STOP); return;
    case kPrevious: SendMainCommand(ID_PREV); return;
    case kNext: SendMainCommand(ID_NEXT); return;
    case kOpen: SendMainCommand(ID_OPEN_FILE); return;
    case ID_EXIT: SendMainCommand(ID_EXIT); return;
    case kMute: ToggleMute(this, config_.get()); return;
    case kEqToggle:
    case ID_TOGGLE_EQ: ToggleEq(); return;
    case kLyricsToggle:
    case ID_TOGGLE_LYRICS: ToggleLyrics(); return;
    case kListToggle:
    case ID_TOGGLE_PLAYLIST: ToggleMediaList(); return;
    default: return;
    }
}

void FramePlayControl::OnHScroll(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) != SB_ENDSCROLL) return;  // thumb tracking is not acted on
    ISyncPlayer* player = Player();
    if (!player) return;
    const int value = static_cast<int16_t>(HIWORD(wparam));
    if (lparam == kPosition)
        player->Seek(value);
    else if (lparam == kVolume)
        player->SetVolume(value);
}

LRESULT FramePlayControl::OnCopyData(const COPYDATASTRUCT* data) {
    if (!data || data->dwData != kCommandLineData || !data->lpData || data->cbData < sizeof(wchar_t)) return 1;
    const auto* text = static_cast<const wchar_t*>(data->lpData);
    const std::wstring line(text, wcsnlen(text, data->cbData / sizeof(wchar_t)));
    if (line.empty()) return 1;
    ComPtr<IMediaLibrary> library;
    if (SUCCEEDED(GetMediaLibrary(library.put()))) PlayHandedOverText(library.get(), line);
    return 0;
}

bool FramePlayControl::OnSysCommand(WPARAM command) {
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        // Closing the main window ends the program.
        DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
        PostMainCommand(ID_EXIT);
        return true;
    case SC_RESTORE:
        DefWindowProc(hwnd(), WM_SYSCOMMAND, command, 0);
        OpenShownFrames();
        return true;
    default:
        if (command == kRearrangeItem) {
            PostMainCommand(ID_REARRANGE);
            return true;
        }
        return false;
    }
}

void FramePlayControl::BringToFront() {
    SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (HasWindow(media_list_)) SetWindowPos(media_list_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (lyrics_) SetWindowPos(lyrics_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (eq_) SetWindowPos(eq_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void FramePlayControl::SetStayOnTop(bool on) {
    const HWND after = on ? HWND_TOPMOST : HWND_NOTOPMOST;
    constexpr UINT kFlags = SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd(), after, 0, 0, 0, 0, kFlags);
    if (HasWindow(media_list_)) SetWindowPos(media_list_->hwnd(), after, 0, 0, 0, 0, kFlags);
    if (lyrics_) SetWindowPos(lyrics_->hwnd(), after, 0, 0, 0, 0, kFlags);
    if (eq_) SetWindowPos(eq_->hwnd(), after, 0, 0, 0, 0, kFlags);
}

void FramePlayControl::ToggleMediaList() {
    if (HasWindow(media_list_)) {
        media_list_->DestroyWindow();
        media_list_.reset();
        return;
    }
    // The play-list window asks this window to close it (WM_CLOSE posts 53).
    if (!media_list_) media_list_ = std::make_unique<FrameMediaList>(hwnd());
    media_list_->CreateLibraryWindow();
}

void FramePlayControl::ToggleEq() {
    ToggleOwnedFrame(eq_, [](FrameEQ& eq) { eq.CreateEQ(); });
}

void FramePlayControl::ToggleLyrics() {
    ToggleOwnedFrame(lyrics_, [](FrameLyrics& lyrics) { lyrics.CreateLyricsFrame(); });
}

// At creation and after a restore: the lyrics, play-list and equalizer
// windows whose "ui.show-" keys are set, in that order, unless open.
void FramePlayControl::OpenShownFrames() {
    if (!config_) return;
    if (config_->GetBool(kShowLyricsKey) && !HasWindow(lyrics_)) ToggleLyrics();
    if (config_->GetBool(kShowListKey) && !HasWindow(media_list_)) ToggleMediaList();
    if (config_->GetBool(kShowEqKey) && !HasWindow(eq_)) ToggleEq();
}

void FramePlayControl::CloseOwnedFrames() {
    const bool list_open = CloseOwnedFrame(media_list_);
    if (config_) config_->SetInt(kShowListKey, list_open ? 1 : 0);
    const bool lyrics_open = CloseOwnedFrame(lyrics_);
    if (config_) config_->SetInt(kShowLyricsKey, lyrics_open ? 1 : 0);
    const bool eq_open = CloseOwnedFrame(eq_);
    if (config_) config_->SetInt(kShowEqKey, eq_open ? 1 : 0);
}

HRESULT FramePlayControl::OnNotify(int new_state, int old_state) {
    ShowState(new_state, old_state);
    ShowTransport(this, new_state);
    Skin::Shape* position = FindShape(kPosition);
    switch (new_state) {
    case kPlayClosed:
    case kPlayStopped:
        if (position) position->Enable(false);
        if (new_state == kPlayClosed) {
            VisualOff();
        } else {
            ResetDisplay();
            if (view_) {
                view_->SetFrozen(true);
                view_->SetBlank(true);
                InvalidateRect(view_->hwnd(), nullptr, FALSE);
            }
        }
        break;
    case kPlayPaused:
        if (view_) view_->SetFrozen(true);
        break;
    case kPlayPlaying: {
        if (position) position->Enable(true);
        if (view_) {
            view_->SetFrozen(false);
            view_->SetBlank(false);
        }
        ISyncPlayer* player = Player();
        ComPtr<IMedia> item;
        if (player && SUCCEEDED(player->GetCurrentMedia(item.put())) && item)
            DisplayMedia(item.get(), PlayerPosition(player));
        break;
    }
    case kPlayOpened:
        if (!view_ && ShowVisualSetting()) VisualOn();
        break;
    default:
        break;
    }
    InvalidateRect(hwnd(), nullptr, TRUE);
    return 0;
}

void FramePlayControl::ShowState(int new_state, int old_state) {
    if (new_state == kPlayBuffering) {
        // The ticks write the buffering text with its percentage.
        buffering_ = true;
    } else if (auto* label = Skin::FindShapeAs<Skin::ShapeLabel>(this, kState)) {
        label->SetText(StatusText(new_state).c_str());
    }
    if (old_state == kPlayBuffering) buffering_ = false;
}

void FramePlayControl::ResetDisplay() {
    SetWindowText(hwnd(), kProductName);
    if (auto* position = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition)) position->SetPos(0);
    if (auto* time = Skin::FindShapeAs<Skin::ShapeLed>(this, kTime)) time->SetText(TimeText(0).c_str());
    if (auto* title = Skin::FindShapeAs<Skin::ShapeLabel>(this, kTitle)) title->SetText(kProductName);
    shown_position_ = 0;
}

HRESULT FramePlayControl::OnPosition(double, double new_seconds) {
    if (PositionMoved(shown_position_, new_seconds)) {
        shown_position_ = new_seconds;
        if (auto* time = Skin::FindShapeAs<Skin::ShapeLed>(this, kTime)) time->SetText(TimeText(new_seconds).c_str());
        if (auto* position = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition))
            position->SetPos(static_cast<int>(new_seconds));
    }
    if (view_) view_->Redraw();
    if (buffering_) {
        int percent = 0;
        if (ISyncPlayer* player = Player()) player->GetBufferPercent(&percent);
        if (auto* label = Skin::FindShapeAs<Skin::ShapeLabel>(this, kState))
            label->SetText(BufferingText(percent).c_str());
    }
    return 0;
}

HRESULT FramePlayControl::OnMediaOpened(IMedia* item) {
    if (item) DisplayMedia(item, PlayerPosition(Player()));
    return 0;
}

void FramePlayControl::DisplayMedia(IMedia* item, double position) {
    const std::wstring title = item->GetTitle(), artist = item->GetArtist();
    SetWindowText(hwnd(), MediaCaption(artist, title).c_str());
    if (auto* slider = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition)) {
        const PositionRange range = PositionRangeFor(item->IsReady(), item->GetDuration());
        slider->Enable(true);
        slider->SetRange(0, range.max);
        slider->SetStep(range.step);
        slider->SetPos(static_cast<int>(position));
    }
    ShowRotatingTitle(this, item);
    if (auto* label = Skin::FindShapeAs<Skin::ShapeLabel>(this, kChannels)) {
        label->Enable(true);
        MediaFormat format;
        if (SUCCEEDED(item->LoadInfo(&format)))
            if (const wchar_t* text = ChannelText(format.channels)) label->SetText(text);
    }
    if (auto* time = Skin::FindShapeAs<Skin::ShapeLed>(this, kTime)) time->SetText(TimeText(position).c_str());
    shown_position_ = position;
}

void FramePlayControl::OnChanged(const wchar_t* key, const wchar_t* value) {
    if (!key || std::wcsncmp(key, L"p.show-visual", 13) != 0) return;
    if (value && std::wcscmp(value, L"0") == 0)
        VisualOff();
    else
        VisualOn();
}

bool FramePlayControl::ShowVisualSetting() { return config_ && config_->GetBool(L"p.show-visual"); }

void FramePlayControl::VisualOn() {
    ISyncPlayer* player = Player();
    if (!effect_) {
        CFoo* made = nullptr;
        if (SUCCEEDED(CreateVisualEffect(&made)) &&
            SUCCEEDED(made->QueryInterface(IID_IWMPEffects2, reinterpret_cast<void**>(effect_.put())))) {
            foo_ = made;
            effect_->SetCurrentPreset(CFoo::kBarsPreset);
            if (player) player->EnableSpectrum(true);
        } else {
            delete made;  // never queried: nobody holds it
        }
    }
    if (!effect_ || view_) return;
    Skin::ISkinScheme* scheme = GetScheme();
    Skin::ControlInfo place;
    if (!scheme || FAILED(scheme->FindControl(kThemeWindow, kVisualPlace, &place))) return;
    auto view = std::make_unique<VisualView>();
    if (!view->CreateView(hwnd(), place.place)) return;
    HBITMAP background = nullptr;
    scheme->CreatePartBitmap(kThemeWindow, kVisualPlace, 0, 0, &background);
    view->SetBackground(background);
    view->SetEffect(effect_.get());
    ShowWindow(view->hwnd(), SW_SHOW);
    view_ = std::move(view);
}

void FramePlayControl::VisualOff() {
    if (view_) {
        view_->DestroyWindow();
        view_.reset();
    }
    if (!effect_) return;
    if (ISyncPlayer* player = Player()) player->EnableSpectrum(false);
    effect_.Reset();
    foo_ = nullptr;
}

}  // namespace orvo::ui
