// FrameMiniCtrl: the mini-mode main window (class "orvo.MiniControl", theme
// window 34), shown by the controller instead of the full window. The
// transport buttons, mute and volume, the rotating title and the one-line
// lyrics strip's toggle; no position, time or state displays, no
// visualisation, and no second instance's command line.
#pragma once

#include <memory>

#include "ui/commands/command_ids.h"
#include "ui/lyrics/frame_mini_lrc.h"
#include "ui/main/control_frame.h"

namespace orvo::ui {

inline constexpr wchar_t kMiniControlClass[] = L"orvo.MiniControl";

class FrameMiniCtrl : public ControlFrame<FrameMiniCtrl> {
public:
    static constexpr int kThemeWindow = 34;
    static constexpr const wchar_t* kClass = kMiniControlClass;
    static constexpr const wchar_t* kPlaceKey = L"ui.place-minicontrol";
    static constexpr unsigned kOtherModeCommand = ID_FULL_MODE;

    FrameMiniCtrl() = default;
    ~FrameMiniCtrl() override;

    // The frame first, then the strip.
    void BringToFront();
    void SetStayOnTop(bool on);

    // ISyncPlayEvent: the state and the opened item; the rest does nothing.
    HRESULT OnNotify(int new_state, int old_state) override;
    HRESULT OnPosition(double, double) override { return 0; }
    // IConfigSink: advised, and no change matters to this window.
    void OnChanged(const wchar_t*, const wchar_t*) override {}

    // The lyrics strip while its object lives (else null).
    FrameMiniLrc* strip() const { return strip_.get(); }

private:
    friend class ControlFrame<FrameMiniCtrl>;

    // The template's hooks.
    bool OnOwnCommand(unsigned id);
    bool OnOwnSysCommand(platform::WPARAM command);
    // The strip, when "ui.show-lyrics" is set; closed at destruction.
    void OpenShownFrames();
    void CloseOwnedFrames();
    void DisplayMedia(IMedia* item);

    void ResetDisplay();
    // The strip: closed (object and all) when open, else made.
    void ToggleStrip();
    bool StripOpen() const;

    std::unique_ptr<FrameMiniLrc> strip_;
};

}  // namespace orvo::ui
