// ControlFrame<T>: the skinned frame both main windows are built on (the
// full play-control window, theme window 30, and the mini controller, 34),
// and what they do alike: the UI player they act through, the transport
// buttons' states, mute and volume, the rotating title, the shared popup
// menu filled by the controller, the icon and the system menu's
// "rearrange" item, closing as ending the program, and the place kept under
// T::kPlaceKey (position only: the theme gives the size).
//
// T provides
//   static constexpr int kThemeWindow;             30 or 34
//   static constexpr const wchar_t* kClass;        its window class
//   static constexpr const wchar_t* kPlaceKey;     "ui.place-..."
//   static constexpr unsigned kOtherModeCommand;   what button 6 asks of the controller
//   void OpenShownFrames();     the windows it opens with itself, at creation and after a restore
//   void CloseOwnedFrames();    closes them at destruction, storing which were open
//   void DisplayMedia(IMedia* item);   the opened item on its displays
//   bool OnOwnCommand(unsigned id);    its own commands; true when handled
// and may provide
//   void OnCreated();           after its windows opened, before the player is advised
//   bool OnOwnSysCommand(platform::WPARAM command);   before the shared ones
//   void OnSliderReleased(int id, int value);        sliders other than the volume
//   void OnThemed(Skin::ISkinScheme* scheme);        after the size and shape
#pragma once

#include <string>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/media.h"
#include "platform/menu/system_menu.h"
#include "platform/window/messages.h"
#include "skin/shape.h"
#include "ui/frame/dream_frame.h"
#include "ui/main/play_texts.h"
#include "ui/player/sync_player.h"
#include "ui/snap/magneticable.h"

namespace orvo::ui {

// Controls both main frames share (theme windows 30 and 34).
enum ControlFrameShape : int {
    kShapeHide = 3,
    kShapeOtherMode = 6,
    kShapePlay = 10,
    kShapePause = 11,
    kShapeStop = 12,
    kShapePrevious = 13,
    kShapeNext = 14,
    kShapeMute = 15,
    kShapeTitle = 24,
    kShapeVolume = 25,
};

// The player's position in seconds, 0 without a player.
double FramePlayerPosition(ISyncPlayer* player);

void ShowShape(Skin::Shape* shape, bool on);
// Play (10) or, while it is disabled, pause: the command button 10 sends.
unsigned PlayButtonCommand(Skin::detail::ContainerBase* frame);
// Buttons 10, 11 and 12 for a play state: the states the two frames share
// (0 closed, 1 stopped, 2 paused, 3 playing); others leave them.
void ShowTransport(Skin::detail::ContainerBase* frame, int state);

// The volume slider 25 at the player's volume (0 to 100, step 20) and, while
// "p.mute" is set, mute 15 on its alternate faces and the slider disabled.
void ShowVolume(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config);
// Mute 15 pressed: "p.mute" flipped, faces and slider follow, then the
// controller applies the volume (32848).
void ToggleMute(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config);
// Label 24 rotating title, artist and the product name every 2000 ms.
void ShowRotatingTitle(Skin::detail::ContainerBase* frame, IMedia* item);

// The frame's icon and its system menu: minimise enabled, "重新排列"
// (rearrange) inserted.
void PrepareFrameWindow(platform::HWND frame);
// The commands both frames share (hide, 6, transport, mute, exit); true when
// id was one of them.
bool RunSharedCommand(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config, unsigned id,
                      unsigned other_mode);
// The system commands both frames share (close, restore, rearrange) but the
// restore's reopening; true when handled, *restored after a restore.
bool RunSharedSysCommand(platform::HWND frame, ISyncPlayer* player, platform::WPARAM command, bool* restored);

// Menu 128's first submenu at a point (client point unless `screen`; a
// screen point of (-1, -1) means the pointer, a client one the top-left
// corner), filled by the controller, 50073 checked with "ui.staytop"; the
// chosen command goes to the controller.
void ShowFramePopup(platform::HWND frame, ISyncPlayer* player, IConfig* config, platform::POINT point, bool screen);

template <class T>
class ControlFrame : public Skin::DreamFrame<T>,
                     public Magneticable<T, 1>,
                     public orvo::detail::EventReceiver<ISyncPlayEvent>,
                     public orvo::detail::EventReceiver<IConfigSink> {
public:
    static constexpr Skin::PlaceKind kPlaceKind = Skin::PlaceKind::kPosition;

    ~ControlFrame() override { this->DestroyWindow(); }

    // Makes the window (not yet shown) at its remembered place, else where
    // the theme puts it, acting through player (none: the controls do
    // nothing); null when it cannot be made.
    platform::HWND CreateMainFrame(ISyncPlayer* player) {
        player_ = player;
        Skin::EnsureScreenWorkArea();
        // The theme hook gives the size and WM_CREATE the place.
        return this->CreateFrame(T::kClass, kProductName, platform::RECT{0, 0, 0, 0});
    }

    // The theme hook: size and shape from the background (kThemeWindow, 0, 0)
    // of a theme that has the window.
    void OnTheme(Skin::ISkinScheme* scheme) {
        if (!scheme || scheme->GetControlCount(T::kThemeWindow) <= 0) return;
        this->FitToBackground(scheme);
        if constexpr (requires(T& t) { t.OnThemed(scheme); }) Self()->OnThemed(scheme);
    }

    // The frame's own map (after the templates' and the snapping's).
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result) {
        using namespace platform;
        switch (msg) {
        case WM_CREATE:
            OnCreate(hwnd);
            return FALSE;
        case WM_DESTROY:
            OnDestroy();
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
            ShowFramePopup(hwnd, player_, config_.get(),
                           POINT{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))}, true);
            result = 0;
            return TRUE;
        default:
            return FALSE;
        }
    }

    // ISyncPlayEvent: what neither frame acts on.
    HRESULT OnEnd() override { return 0; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnError(HRESULT, const wchar_t*) override { return 0; }
    HRESULT OnMediaOpened(IMedia* item) override {
        if (item) Self()->DisplayMedia(item);
        return 0;
    }

    // IUnknown: the frame lives as long as its owner keeps it; nothing is counted.
    HRESULT QueryInterface(REFIID iid, void** out) override {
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
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    ISyncPlayer* player() const { return player_; }

protected:
    // The UI player, not counted: it outlives the windows.
    ISyncPlayer* player_ = nullptr;
    ComPtr<IConfig> config_;
    // Set while buffering; cleared when a state change leaves buffering.
    bool buffering_ = false;

private:
    T* Self() { return static_cast<T*>(this); }

    void OnCreate(platform::HWND hwnd) {
        GetConfig(config_.put());
        if (config_) EventReceiver<IConfigSink>::Advise(config_.get());
        this->RestorePlace(config_.get());
        Self()->OpenShownFrames();
        if constexpr (requires(T& t) { t.OnCreated(); }) Self()->OnCreated();
        if (ISyncPlayer* player = player_) {
            EventReceiver<ISyncPlayEvent>::Advise(player);
            ShowVolume(this, player, config_.get());
            ComPtr<IMedia> item;
            if (SUCCEEDED(player->GetCurrentMedia(item.put())) && item) Self()->DisplayMedia(item.get());
            int state = 0;
            player->GetState(&state);
            Self()->OnNotify(state, kPlayClosed);
        }
        PrepareFrameWindow(hwnd);
        if (config_ && config_->GetBool(L"ui.staytop")) Self()->SetStayOnTop(true);
    }

    void OnDestroy() {
        Self()->CloseOwnedFrames();
        this->SavePlace(config_.get());
        EventReceiver<ISyncPlayEvent>::Unadvise();
        EventReceiver<IConfigSink>::Unadvise();
        config_.Reset();
    }

    void OnCommand(unsigned id) {
        if (Self()->OnOwnCommand(id)) return;
        RunSharedCommand(this, player_, config_.get(), id, T::kOtherModeCommand);
    }

    // Only a slider's release acts; its position is a signed 16-bit word.
    void OnHScroll(platform::WPARAM wparam, platform::LPARAM lparam) {
        if (platform::LOWORD(wparam) != platform::SB_ENDSCROLL) return;
        const int value = static_cast<int16_t>(platform::HIWORD(wparam));
        if (lparam == kShapeVolume) {
            if (player_) player_->SetVolume(value);
        } else if constexpr (requires(T& t) { t.OnSliderReleased(0, 0); }) {
            Self()->OnSliderReleased(static_cast<int>(lparam), value);
        }
    }

    bool OnSysCommand(platform::WPARAM command) {
        if constexpr (requires(T& t) { t.OnOwnSysCommand(command); })
            if (Self()->OnOwnSysCommand(command)) return true;
        bool restored = false;
        if (!RunSharedSysCommand(this->hwnd(), player_, command, &restored)) return false;
        if (restored) Self()->OpenShownFrames();
        return true;
    }
};

}  // namespace orvo::ui
