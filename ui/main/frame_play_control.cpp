/*
 * Runs the full player window: commands and slider releases go out to the player or open side
 * windows, while state changes and position ticks come back through OnNotify and OnPosition and
 * are written into the skin's shapes. The play-list, lyrics and equalizer windows are owned here;
 * CloseOwnedFrames stores which were open and OpenShownFrames reads that to bring them back. The
 * visualisation is an effect plus a view, built by VisualOn and taken down by VisualOff.
 * shown_position_ and buffering_ carry what is on display from one notification to the next tick.
 */
#include "ui/main/frame_play_control.h"

#include <cwchar>
#include <memory>
#include <string>

#include "core/handed_path.h"
#include "core/media_library.h"
#include "platform/gdi/window_paint.h"
#include "platform/menu/track_popup.h"
#include "platform/widgets/screen_area.h"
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
#include "ui/snap/work_area.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Controls of theme window 30 besides those both main frames share.
enum Control : int {
    // These ids name shapes in the theme and also arrive as command ids in OnOwnCommand, so a
    // value has to match the theme's numbering.
    kMenu = 5,
    kPosition = 20,
    kTime = 21,
    kChannels = 22,
    kState = 23,
    kVisualPlace = 26,
    kLyricsToggle = 51,
    kEqToggle = 52,
    // The play-list window posts this number to have itself closed, so it cannot be renumbered
    // here alone.
    kListToggle = 53,
    kOpen = 54,
};

// The second instance's data word.
constexpr ULONG_PTR kCommandLineData = 1;


// CloseOwnedFrames writes 1 or 0 under these keys and OpenShownFrames reads them; the toggles
// leave them untouched.
constexpr wchar_t kShowEqKey[] = L"ui.show-eq";
constexpr wchar_t kShowLyricsKey[] = L"ui.show-lyrics";
constexpr wchar_t kShowListKey[] = L"ui.show-medialist";

template <class Frame>
bool HasWindow(const std::unique_ptr<Frame>& frame) {
    // The object can outlive its window, so neither a non-null pointer nor a stored handle is
    // enough: IsWindow asks whether the handle still names a window.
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
    // An object left without a window is reused, so a creation that failed earlier is simply tried
    // again on the next toggle.
    if (!frame) frame = std::make_unique<Frame>();
    make(*frame);
}

// Closes the window and tells whether it was open.
template <class Frame>
bool CloseOwnedFrame(std::unique_ptr<Frame>& frame) {
    // The state has to be read first, because after the next two lines nothing is left to tell
    // whether the window was open.
    const bool open = HasWindow(frame);
    if (frame) frame->DestroyWindow();
    frame.reset();
    return open;
}

}  // namespace

FramePlayControl::~FramePlayControl() {
    // Done here rather than left to a base destructor, so that messages sent while the window goes
    // still find this class's members alive.
    DestroyWindow();
}

// The visualisation's background follows the theme.
void FramePlayControl::OnThemed(Skin::ISkinScheme* scheme) {
    if (view_) {
        HBITMAP background = nullptr;
        scheme->CreatePartBitmap(kThemeWindow, kVisualPlace, 0, 0, &background);
        view_->SetBackground(background);
        InvalidateRect(view_->hwnd(), nullptr, FALSE);
    }
}

BOOL FramePlayControl::ProcessFrameMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // Taken before the shared map sees it. The result is 0 for accepted text and 1 for data that
    // is refused.
    if (msg == WM_COPYDATA) {
        result = OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        return TRUE;
    }
    return ControlFrame::ProcessFrameMessage(hwnd, msg, wparam, lparam, result);
}

// A track already open starts the visualisation the settings ask for.
void FramePlayControl::OnCreated() {
    // OnNotify starts the visualisation on kPlayOpened, but that change may have passed before
    // this window existed, so the current state is asked for instead.
    if (!player_) return;
    int state = 0;
    player_->GetState(&state);
    if (state != kPlayClosed && ShowVisualSetting()) VisualOn();
}

bool FramePlayControl::OnOwnCommand(unsigned id) {
    switch (id) {
    case kMenu:
        // The popup hangs from the button's lower left corner. A theme without the button shows no
        // menu, yet the command still counts as handled.
        if (Skin::Shape* button = FindShape(kMenu)) {
            RECT place{0, 0, 0, 0};
            button->GetRect(&place);
            ShowFramePopup(hwnd(), player_, config_.get(), POINT{place.left, place.bottom}, false);
        }
        return true;
    case kOpen: SendMainCommand(player_, ID_OPEN_FILE); return true;
    case kEqToggle:
    case ID_TOGGLE_EQ: ToggleEq(); return true;
    case kLyricsToggle:
    case ID_TOGGLE_LYRICS: ToggleLyrics(); return true;
    case kListToggle:
    case ID_TOGGLE_PLAYLIST: ToggleMediaList(); return true;
    default: return false;
    }
}

void FramePlayControl::OnSliderReleased(int id, int value) {
    if (id != kPosition) return;
    // The slider's range is set in whole seconds by DisplayMedia, so its value can be passed on as
    // the seek target.
    if (player_) player_->Seek(value);
}

LRESULT FramePlayControl::OnCopyData(const COPYDATASTRUCT* data) {
    if (!data || data->dwData != kCommandLineData || !data->lpData || data->cbData < sizeof(wchar_t)) return 1;
    const auto* text = static_cast<const wchar_t*>(data->lpData);
    // The length is bounded by the byte count, so text without a terminator is not read past its
    // end. The copy is needed because WM_COPYDATA memory belongs to the sender and is valid only
    // during the message.
    const std::wstring line(text, wcsnlen(text, data->cbData / sizeof(wchar_t)));
    if (line.empty()) return 1;
    ComPtr<IMediaLibrary> library;
    if (SUCCEEDED(GetMediaLibrary(library.put()))) PlayHandedOverText(library.get(), line);
    return 0;
}

void FramePlayControl::BringToFront() {
    // Each call puts its window above the previous one, so the frame goes first and the equalizer,
    // when there is one, ends on top. Without SWP_NOACTIVATE the calls may also activate the
    // windows.
    SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (HasWindow(media_list_)) SetWindowPos(media_list_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (lyrics_) SetWindowPos(lyrics_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (eq_) SetWindowPos(eq_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void FramePlayControl::SetStayOnTop(bool on) {
    const HWND after = on ? HWND_TOPMOST : HWND_NOTOPMOST;
    // SWP_NOACTIVATE keeps the focus where it is while only the stacking level changes.
    constexpr UINT kFlags = SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
    SetWindowPos(hwnd(), after, 0, 0, 0, 0, kFlags);
    if (HasWindow(media_list_)) SetWindowPos(media_list_->hwnd(), after, 0, 0, 0, 0, kFlags);
    if (lyrics_) SetWindowPos(lyrics_->hwnd(), after, 0, 0, 0, 0, kFlags);
    if (eq_) SetWindowPos(eq_->hwnd(), after, 0, 0, 0, 0, kFlags);
}

// Does the same as ToggleOwnedFrame, which cannot be used here because it builds its object
// without arguments and this one needs the frame's handle.
void FramePlayControl::ToggleMediaList() {
    if (HasWindow(media_list_)) {
        media_list_->DestroyWindow();
        media_list_.reset();
        return;
    }
    // The play-list window asks this window to close it (WM_CLOSE posts 53).
    if (!media_list_) media_list_ = std::make_unique<FrameMediaList>(hwnd());
    media_list_->CreateLibraryWindow(player_);
}

void FramePlayControl::ToggleEq() {
    ToggleOwnedFrame(eq_, [this](FrameEQ& eq) { eq.CreateEQ(player_); });
}

void FramePlayControl::ToggleLyrics() {
    ToggleOwnedFrame(lyrics_, [this](FrameLyrics& lyrics) { lyrics.CreateLyricsFrame(player_); });
}

// At creation and after a restore: the lyrics, play-list and equalizer
// windows whose "ui.show-" keys are set, in that order, unless open.
void FramePlayControl::OpenShownFrames() {
    if (!config_) return;
    // The toggles close a window that is open, so the HasWindow test is what makes a repeated call
    // harmless to windows already showing.
    if (config_->GetBool(kShowLyricsKey) && !HasWindow(lyrics_)) ToggleLyrics();
    if (config_->GetBool(kShowListKey) && !HasWindow(media_list_)) ToggleMediaList();
    if (config_->GetBool(kShowEqKey) && !HasWindow(eq_)) ToggleEq();
}

void FramePlayControl::CloseOwnedFrames() {
    // Each state is taken while closing and then stored, so the next OpenShownFrames restores the
    // same set. Without a configuration the windows still close and nothing is remembered.
    const bool list_open = CloseOwnedFrame(media_list_);
    if (config_) config_->SetInt(kShowListKey, list_open ? 1 : 0);
    const bool lyrics_open = CloseOwnedFrame(lyrics_);
    if (config_) config_->SetInt(kShowLyricsKey, lyrics_open ? 1 : 0);
    const bool eq_open = CloseOwnedFrame(eq_);
    if (config_) config_->SetInt(kShowEqKey, eq_open ? 1 : 0);
    // The view sits in this window and must go with it; its own setting is not changed, so
    // OnCreated can start it again.
    VisualOff();
}

HRESULT FramePlayControl::OnNotify(int new_state, int old_state) {
    ShowState(new_state, old_state);
    ShowTransport(this, new_state);
    Skin::Shape* position = FindShape(kPosition);
    switch (new_state) {
    case kPlayClosed:
    case kPlayStopped:
        if (position) position->Enable(false);
        // Closing the track drops effect and view altogether, whereas a stop keeps both and only
        // freezes and blanks the view, so playing again just has to lift the two flags.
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
        ComPtr<IMedia> item;
        // The item is read again at each start of playing, which also refreshes the slider's range
        // and the caption that a stop had reset.
        if (player_ && SUCCEEDED(player_->GetCurrentMedia(item.put())) && item) DisplayMedia(item.get());
        break;
    }
    case kPlayOpened:
        // An existing view is kept from track to track; only a missing one is built, and only if
        // the setting asks for it.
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
    // On leaving the buffering state this stops OnPosition from overwriting the label just set
    // with another percentage.
    if (old_state == kPlayBuffering) buffering_ = false;
}

void FramePlayControl::ResetDisplay() {
    SetWindowText(hwnd(), kProductName);
    // A theme need not contain each shape, so lookups are tested before use.
    if (auto* position = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition)) position->SetPos(0);
    if (auto* time = Skin::FindShapeAs<Skin::ShapeLed>(this, kTime)) time->SetText(TimeText(0).c_str());
    if (auto* title = Skin::FindShapeAs<Skin::ShapeLabel>(this, kShapeTitle)) title->SetText(kProductName);
    // The next ticks are compared with this value. Left at the old track's position, it would make
    // the first comparison after a restart meaningless.
    shown_position_ = 0;
}

HRESULT FramePlayControl::OnPosition(double, double new_seconds) {
    // The time and slider are rewritten only after a move of a full second from the stored value:
    // with 12.4 shown, 13.3 changes nothing and 13.4 does. Jumps backwards count too.
    if (PositionMoved(shown_position_, new_seconds)) {
        shown_position_ = new_seconds;
        if (auto* time = Skin::FindShapeAs<Skin::ShapeLed>(this, kTime)) time->SetText(TimeText(new_seconds).c_str());
        if (auto* position = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition))
            position->SetPos(static_cast<int>(new_seconds));
    }
    // The view is redrawn on each tick, whether or not the displayed second moved, since the
    // spectrum changes in between.
    if (view_) view_->Redraw();
    if (buffering_) {
        int percent = 0;
        if (player_) player_->GetBufferPercent(&percent);
        if (auto* label = Skin::FindShapeAs<Skin::ShapeLabel>(this, kState))
            label->SetText(BufferingText(percent).c_str());
    }
    return 0;
}

void FramePlayControl::DisplayMedia(IMedia* item) { DisplayMedia(item, FramePlayerPosition(player_)); }

void FramePlayControl::DisplayMedia(IMedia* item, double position) {
    const std::wstring title = item->GetTitle(), artist = item->GetArtist();
    SetWindowText(hwnd(), MediaCaption(artist, title).c_str());
    if (auto* slider = Skin::FindShapeAs<Skin::ShapeSlider>(this, kPosition)) {
        const PositionRange range = PositionRangeFor(item->IsReady(), item->GetDuration());
        slider->Enable(true);
        // The range goes in before the position, so that the position is judged against this
        // item's length and not the previous one's.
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
    // Keeps OnPosition in step with the text just written, so the next tick does not rewrite the
    // same second.
    shown_position_ = position;
}

void FramePlayControl::OnChanged(const wchar_t* key, const wchar_t* value) {
    // Compares the first 13 characters, the length of the literal, so longer keys with this
    // beginning match as well. Other keys are ignored.
    if (!key || std::wcsncmp(key, L"p.show-visual", 13) != 0) return;
    if (value && std::wcscmp(value, L"0") == 0)
        VisualOff();
    else
        VisualOn();
}

bool FramePlayControl::ShowVisualSetting() { return config_ && config_->GetBool(L"p.show-visual"); }

void FramePlayControl::VisualOn() {
    // Effect and view are built separately: if the view could not be made, the effect stays and a
    // later call tries only the view again.
    if (!effect_) {
        CFoo* made = nullptr;
        if (SUCCEEDED(CreateVisualEffect(&made)) &&
            SUCCEEDED(made->QueryInterface(IID_IWMPEffects2, reinterpret_cast<void**>(effect_.put())))) {
            // A borrowed pointer to the same object; the reference is held by effect_, so foo_ is
            // good only as long as effect_ is set.
            foo_ = made;
            effect_->SetCurrentPreset(CFoo::kBarsPreset);
            if (player_) player_->EnableSpectrum(true);
        } else {
            delete made;  // never queried: nobody holds it
        }
    }
    if (!effect_ || view_) return;
    Skin::ISkinScheme* scheme = GetScheme();
    Skin::ControlInfo place;
    if (!scheme || FAILED(scheme->FindControl(kThemeWindow, kVisualPlace, &place))) return;
    // Held locally until it is fully set up, so view_ is either null or a view with window,
    // background and effect; an early return destroys the unfinished one.
    auto view = std::make_unique<VisualView>();
    if (!view->CreateView(hwnd(), place.place, player_)) return;
    HBITMAP background = nullptr;
    scheme->CreatePartBitmap(kThemeWindow, kVisualPlace, 0, 0, &background);
    view->SetBackground(background);
    view->SetEffect(effect_.get());
    ShowWindow(view->hwnd(), SW_SHOW);
    view_ = std::move(view);
}

void FramePlayControl::VisualOff() {
    // The view goes before the effect, because it was given the effect to draw with.
    if (view_) {
        view_->DestroyWindow();
        view_.reset();
    }
    if (!effect_) return;
    if (player_) player_->EnableSpectrum(false);
    effect_.Reset();
    foo_ = nullptr;
}

}  // namespace orvo::ui
