// FramePlayControl: the full-mode main window (class "orvo.Control", theme
// window 30). Play, pause, stop, previous and next, mute and volume, the
// position slider, the time, state, channel and rotating title displays,
// and the hand-over of a second instance's command line. It acts on playback
// only through the UI player and through commands to the controller window,
// which creates and destroys it.
#pragma once

#include <memory>

#include "ui/commands/command_ids.h"
#include "ui/eq/frame_eq.h"
#include "ui/lyrics/frame_lyrics.h"
#include "ui/main/control_frame.h"
#include "ui/main/visual_effect.h"
#include "ui/main/visual_view.h"
#include "ui/medialist/frame_media_list.h"

namespace orvo::ui {

inline constexpr wchar_t kPlayControlClass[] = L"orvo.Control";

class FramePlayControl : public ControlFrame<FramePlayControl> {
public:
    static constexpr int kThemeWindow = 30;
    static constexpr const wchar_t* kClass = kPlayControlClass;
    static constexpr const wchar_t* kPlaceKey = L"ui.place-control";
    static constexpr unsigned kOtherModeCommand = ID_MINI_MODE;

    FramePlayControl() = default;
    ~FramePlayControl() override;

    // The frame first, then the windows it opened.
    void BringToFront();
    void SetStayOnTop(bool on);

    // The shared map, and the hand-over of a second instance's command line.
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);

    // ISyncPlayEvent
    HRESULT OnNotify(int new_state, int old_state) override;
    HRESULT OnPosition(double old_seconds, double new_seconds) override;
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

private:
    friend class ControlFrame<FramePlayControl>;

    // The template's hooks.
    void OnThemed(Skin::ISkinScheme* scheme);
    void OnCreated();
    bool OnOwnCommand(unsigned id);
    void OnSliderReleased(int id, int value);
    // The windows this frame opens ("ui.show-" keys keep which are open);
    // closing them also ends the visualisation.
    void OpenShownFrames();
    void CloseOwnedFrames();
    void DisplayMedia(IMedia* item);

    platform::LRESULT OnCopyData(const platform::COPYDATASTRUCT* data);
    void ShowState(int new_state, int old_state);
    void ResetDisplay();
    void DisplayMedia(IMedia* item, double position);
    void ToggleEq();
    void ToggleLyrics();
    void ToggleMediaList();
    void VisualOn();
    void VisualOff();
    bool ShowVisualSetting();

    // Whole seconds last shown by the time display and the position slider.
    double shown_position_ = 0;
    // The built-in effect (one reference through effect_) and its view.
    platform::ComPtr<platform::IWMPEffects2> effect_;
    CFoo* foo_ = nullptr;
    std::unique_ptr<VisualView> view_;
    std::unique_ptr<FrameEQ> eq_;
    std::unique_ptr<FrameLyrics> lyrics_;
    std::unique_ptr<FrameMediaList> media_list_;
};

}  // namespace orvo::ui
