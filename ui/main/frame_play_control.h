// FramePlayControl: the full-mode main window (class "orvo.Control", theme
// window 30). Play, pause, stop, previous and next, mute and volume, the
// position slider, the time, state, channel and rotating title displays,
// and the hand-over of a second instance's command line. It acts on playback
// only through the UI player and through commands to the controller window,
// which creates and destroys it.
#pragma once

#include <memory>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "ui/eq/frame_eq.h"
#include "ui/frame/dream_frame.h"
#include "ui/lyrics/frame_lyrics.h"
#include "ui/main/visual_effect.h"
#include "ui/main/visual_view.h"
#include "ui/medialist/frame_media_list.h"
#include "ui/player/sync_player.h"
#include "ui/snap/magneticable.h"

namespace orvo::ui {

inline constexpr wchar_t kPlayControlClass[] = L"orvo.Control";

class FramePlayControl : public Skin::DreamFrame<FramePlayControl>,
                         public Magneticable<FramePlayControl, 1>,
                         public detail::EventReceiver<ISyncPlayEvent>,
                         public detail::EventReceiver<IConfigSink> {
public:
    static constexpr int kThemeWindow = 30;

    FramePlayControl() = default;
    ~FramePlayControl() override;

    // Makes the window (not yet shown) at its remembered place, else where
    // the theme puts it; null when it cannot be made.
    platform::HWND CreateControl();

    // The frame first, then the windows it opened.
    void BringToFront();
    void SetStayOnTop(bool on);

    // The theme hook: size and shape from the background (30, 0, 0).
    void OnTheme(Skin::ISkinScheme* scheme);
    // The frame's own message map.
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);

    // ISyncPlayEvent
    HRESULT OnNotify(int new_state, int old_state) override;
    HRESULT OnEnd() override { return 0; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double old_seconds, double new_seconds) override;
    HRESULT OnMediaOpened(IMedia* item) override;
    HRESULT OnError(HRESULT, const wchar_t*) override { return 0; }
    // IConfigSink
    void OnChanged(const wchar_t* key, const wchar_t* value) override;
    // The visualisation while it is on (else null).
    VisualView* visual_view() const { return view_.get(); }
    CFoo* visual_effect() const { return effect_ ? foo_ : nullptr; }
    // The equalizer window while its object lives (else null).
    FrameEQ* eq_frame() const { return eq_.get(); }
    // The lyrics window while its object lives (else null).
    FrameLyrics* lyrics_frame() const { return lyrics_.get(); }
    // The play-list window while its object lives (else null).
    FrameMediaList* media_list_frame() const { return media_list_.get(); }

    // IUnknown: the frame lives as long as its owner keeps it; nothing is counted.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

private:
    void OnCreate(platform::HWND hwnd);
    void OnDestroy(platform::HWND hwnd);
    void OnCommand(unsigned id);
    void OnHScroll(platform::WPARAM wparam, platform::LPARAM lparam);
    platform::LRESULT OnCopyData(const platform::COPYDATASTRUCT* data);
    bool OnSysCommand(platform::WPARAM command);
    void RestorePlace(platform::HWND hwnd);
    void ShowState(int new_state, int old_state);
    void ResetDisplay();
    void DisplayMedia(IMedia* item, double position);
    // The windows this frame opens ("ui.show-" keys keep which are open).
    void ToggleEq();
    void ToggleLyrics();
    void ToggleMediaList();
    void OpenShownFrames();
    void CloseOwnedFrames();
    void VisualOn();
    void VisualOff();
    bool ShowVisualSetting();

    ComPtr<IConfig> config_;
    // Whole seconds last shown by the time display and the position slider.
    double shown_position_ = 0;
    bool buffering_ = false;
    // The built-in effect (one reference through effect_) and its view.
    platform::ComPtr<platform::IWMPEffects2> effect_;
    CFoo* foo_ = nullptr;
    std::unique_ptr<VisualView> view_;
    std::unique_ptr<FrameEQ> eq_;
    std::unique_ptr<FrameLyrics> lyrics_;
    std::unique_ptr<FrameMediaList> media_list_;
};

}  // namespace orvo::ui
