// LyricsFrame<T, View>: the skinned frame both lyrics windows are built on
// (the full lyrics window, theme window 32, and the mini strip, 35). It owns
// the track's lyrics lookup (holder, search, download, match dialog) and
// the view (control id 51, at the theme's place), and does what both
// windows do alike:
//  - finds the lyrics of each opened track (with lyrics.auto-load; at
//    creation for a track already playing or opened, whatever the setting)
//    and detaches the view and clears the lines on state 0 or 1, forgetting
//    the track so that the same track played again is looked up anew;
//  - passes each position tick to the view;
//  - shows an assignment to the track at once (list event 4);
//  - takes the holder's results (WM_USER+1, WM_USER+2) over;
//  - right click: over the view the three lyrics commands (sent to the frame,
//    which forwards them to the controller), elsewhere the shared popup;
//  - forwards 32864, 32865, 50093 and 32877 to the controller;
//  - keeps its place under T::kPlaceKey, stays on top with ui.staytop.
//
// T provides
//   static constexpr int kThemeWindow;              32 or 35
//   static constexpr const wchar_t* kPlaceKey;      "ui.place-..."
//   static constexpr Skin::PlaceKind kPlaceKind;    with its size
//   static constexpr bool kViewFollowsHeight;       the view takes the frame's
//                                                   height changes too
// View derives from LyricsView.
#pragma once

#include <memory>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "lyrics/lyrics_lookup.h"
#include "platform/window/geometry.h"
#include "platform/window/messages.h"
#include "platform/window/window_pos.h"
#include "ui/commands/main_command.h"
#include "ui/dialogs/lyrics_match_dialog.h"
#include "ui/frame/dream_frame.h"
#include "ui/lyrics/lyrics_view.h"
#include "ui/player/sync_player.h"
#include "ui/snap/magneticable.h"

namespace orvo::ui {

namespace lyrics_frame_detail {

// The shared popup (elsewhere; its choice goes to controller) or the lyrics
// submenu (over the view) at a screen point; (-1, -1) stands for the
// pointer's place.
void ShowContextMenu(platform::HWND frame, platform::HWND controller, platform::HWND view, platform::POINT screen);
// True for the commands the frame hands to the controller.
bool IsForwardedCommand(unsigned id);
// The view's place from the theme (window, 51); false without one.
bool ViewPlace(int window, platform::RECT* out);
bool Setting(IConfig* config, const wchar_t* key);

}  // namespace lyrics_frame_detail

template <class T, class View>
class LyricsFrame : public Skin::DreamFrame<T>,
                    public Magneticable<T, 0>,
                    public orvo::detail::EventReceiver<ISyncPlayEvent>,
                    public orvo::detail::EventReceiver<IMediaNotify> {
public:
    explicit LyricsFrame(lyrics::MatchDialogOpener opener = OpenLyricsMatchDialog)
        : lookup_(std::move(opener)) {
        lookup_.set_show([this] { ShowLyrics(); });
        lookup_.set_status_changed([this](const std::wstring& status) {
            if (view_) view_->SetStatus(status);
        });
    }
    ~LyricsFrame() override { this->DestroyWindow(); }

    // The frame as its owner makes it: a tool window with no owner, made at
    // the theme's size (the view's place is measured on it), following
    // player (none: no track is followed); it moves to its remembered place
    // as it is created. Null when it cannot be made.
    platform::HWND CreateLyricsFrame(ISyncPlayer* player) {
        using namespace platform;
        player_ = player;
        RECT rect{0, 0, 0, 0};
        Skin::ThemeFrameRect(nullptr, T::kThemeWindow, &rect);
        // The lyrics window's name, as the view menu calls it.
        return this->CreateFrame(Class(), L"歌词秀", rect,
                                 WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
    }

    // Attaches the view to the holder's lines.
    void ShowLyrics() {
        if (view_) view_->SetLyrics(&lookup_.holder());
    }
    void FindLyrics(IMedia* item) {
        lookup_.set_window(this->hwnd());
        lookup_.FindLyrics(item);
    }

    View* view() const { return view_.get(); }
    lyrics::LyricsLookup& lookup() { return lookup_; }
    void SetStayOnTop(bool on) {
        using namespace platform;
        SetWindowPos(this->hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    // ISyncPlayEvent
    HRESULT OnNotify(int new_state, int) override {
        if (new_state != kPlayClosed && new_state != kPlayStopped) return 0;
        if (view_) view_->SetLyrics(nullptr);
        // The track is done with: its requests end, and the same track
        // opening again (repeat) is looked up anew.
        lookup_.holder().cancel();
        lookup_.holder().clear();
        lookup_.ForgetItem();
        lookup_.ClearStatus();
        return 0;
    }
    HRESULT OnEnd() override { return 0; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double, double new_seconds) override {
        if (view_ && view_->holder()) view_->SetPosition(new_seconds);
        return 0;
    }
    HRESULT OnMediaOpened(IMedia* item) override {
        if (lyrics_frame_detail::Setting(config_.get(), L"lyrics.auto-load")) FindLyrics(item);
        return 0;
    }
    HRESULT OnError(HRESULT, const wchar_t*) override { return 0; }

    // IMediaNotify: an assignment to the track shows at once.
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList* list, int a, int, int) override {
        IMedia* track = lookup_.item();
        if (code != kListChanged || !list || !track) return;
        ComPtr<IMedia> changed;
        if (FAILED(list->GetItem(a, changed.put())) || !changed || !track->IsSameAs(changed.get())) return;
        const std::wstring file = track->GetLrcFile();
        if (!file.empty() && lookup_.holder().load_file(file)) ShowLyrics();
    }
    void OnLibraryEvent(int, IMediaList*, IMediaList*) override {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
            *out = static_cast<ISyncPlayEvent*>(this);
        } else if (iid == IID_IMediaNotify) {
            *out = static_cast<IMediaNotify*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // The frame's own map (after the templates' and the snapping's).
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result) {
        using namespace platform;
        switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return FALSE;
        case WM_DESTROY:
            OnDestroy(hwnd);
            return FALSE;
        case WM_CONTEXTMENU:
        case WM_NCRBUTTONUP:
            lyrics_frame_detail::ShowContextMenu(hwnd, player_ ? player_->GetMainWindow() : nullptr,
                                                 view_ ? view_->hwnd() : nullptr,
                                                 POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            result = 0;
            return TRUE;
        case WM_COMMAND:
            if (!lyrics_frame_detail::IsForwardedCommand(LOWORD(wparam))) return FALSE;
            SendMainCommand(player_, LOWORD(wparam));
            result = 0;
            return TRUE;
        case WM_KEYDOWN:
            // The frame keeps the focus for its view: keys are the view's.
            if (!view_ || !view_->hwnd()) return FALSE;
            platform::SendMessage(view_->hwnd(), msg, wparam, lparam);
            result = 0;
            return TRUE;
        case lyrics::WM_LYRICS_CANDIDATES:
            lookup_.OnCandidates(wparam, lparam);
            result = 0;
            return TRUE;
        case lyrics::WM_LYRICS_DOWNLOADED:
            lookup_.OnDownloaded(lparam);
            result = 0;
            return TRUE;
        default:
            return FALSE;
        }
    }

private:
    static const wchar_t* Class() { return T::kThemeWindow == 32 ? L"orvo.Lyrics" : L"orvo.MiniLyrics"; }

    void OnCreate(platform::HWND hwnd) {
        using namespace platform;
        GetConfig(config_.put());
        lookup_.set_window(hwnd);
        RECT place;
        if (lyrics_frame_detail::ViewPlace(T::kThemeWindow, &place)) {
            auto view = std::make_unique<View>();
            if constexpr (requires { view->set_player(player_); }) view->set_player(player_);
            if (view->CreateView(hwnd, place)) {
                this->AddResizeEntry({View::kControlId, true, T::kViewFollowsHeight, place});
                view_ = std::move(view);
            }
        }
        // Shown where it goes, without activation; with nowhere to go, only shown.
        if (!this->RestorePlace(config_.get(), SWP_SHOWWINDOW)) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        if (ISyncPlayer* player = player_) {
            EventReceiver<ISyncPlayEvent>::Advise(player);
            ComPtr<IMedia> item;
            int state = kPlayClosed;
            player->GetState(&state);
            if ((state == kPlayPlaying || state == kPlayOpened) && SUCCEEDED(player->GetCurrentMedia(item.put())) &&
                item) {
                FindLyrics(item.get());
                double position = 0;
                if (view_ && view_->holder() && SUCCEEDED(player->GetPosition(&position)))
                    view_->SetPosition(position);
            }
        }
        ComPtr<IMediaLibrary> library;
        if (SUCCEEDED(GetMediaLibrary(library.put())) && library) EventReceiver<IMediaNotify>::Advise(library.get());
        if (lyrics_frame_detail::Setting(config_.get(), L"ui.staytop")) SetStayOnTop(true);
    }

    void OnDestroy(platform::HWND) {
        lookup_.CloseMatchDialog();
        EventReceiver<ISyncPlayEvent>::Unadvise();
        EventReceiver<IMediaNotify>::Unadvise();
        this->SavePlace(config_.get());
        // Nothing of the holder's may arrive for a window that is gone, and a
        // window made again looks its track up afresh.
        lookup_.holder().cancel();
        lookup_.holder().clear();
        lookup_.ForgetItem();
        if (view_) {
            view_->SetLyrics(nullptr);
            view_->DestroyWindow();
            view_.reset();
        }
        config_.Reset();
    }

    ISyncPlayer* player_ = nullptr;  // not counted: it outlives the windows
    lyrics::LyricsLookup lookup_;
    std::unique_ptr<View> view_;
    ComPtr<IConfig> config_;
};

}  // namespace orvo::ui
