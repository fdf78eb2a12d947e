// FrameMiniCtrl: the mini-mode main window (class "orvo.MiniControl", theme
// window 34), shown by the controller instead of the full window. The
// transport buttons, mute and volume, the rotating title and the one-line
// lyrics strip's toggle; no position, time or state displays, no
// visualisation, and no second instance's command line.
#pragma once

#include <memory>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "ui/frame/dream_frame.h"
#include "ui/lyrics/frame_mini_lrc.h"
#include "ui/player/sync_player.h"
#include "ui/snap/magneticable.h"

namespace orvo::ui {

inline constexpr wchar_t kMiniControlClass[] = L"orvo.MiniControl";

class FrameMiniCtrl : public Skin::DreamFrame<FrameMiniCtrl>,
                      public Magneticable<FrameMiniCtrl, 1>,
                      public detail::EventReceiver<ISyncPlayEvent>,
                      public detail::EventReceiver<IConfigSink> {
public:
    static constexpr int kThemeWindow = 34;

    FrameMiniCtrl() = default;
    ~FrameMiniCtrl() override;

    // Makes the window (not yet shown) at its remembered place, else where
    // the theme puts it; null when it cannot be made.
    platform::HWND CreateMini();

    // The frame first, then the strip.
    void BringToFront();
    void SetStayOnTop(bool on);

    // The theme hook: size and shape from the background (34, 0, 0).
    void OnTheme(Skin::ISkinScheme* scheme);
    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);

    // ISyncPlayEvent: the state and the opened item; the rest does nothing.
    HRESULT OnNotify(int new_state, int old_state) override;
    HRESULT OnEnd() override { return 0; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double, double) override { return 0; }
    HRESULT OnMediaOpened(IMedia* item) override;
    HRESULT OnError(HRESULT, const wchar_t*) override { return 0; }
    // IConfigSink: advised, and no change matters to this window.
    void OnChanged(const wchar_t*, const wchar_t*) override {}

    // IUnknown: the frame lives as long as its owner keeps it; nothing is counted.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    // The lyrics strip while its object lives (else null).
    FrameMiniLrc* strip() const { return strip_.get(); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

private:
    void OnCreate(platform::HWND hwnd);
    void OnDestroy(platform::HWND hwnd);
    void OnCommand(unsigned id);
    void OnHScroll(platform::WPARAM wparam, platform::LPARAM lparam);
    bool OnSysCommand(platform::WPARAM command);
    void RestorePlace(platform::HWND hwnd);
    void ResetDisplay();
    void DisplayMedia(IMedia* item);
    // The strip: closed (object and all) when open, else made.
    void ToggleStrip();
    bool StripOpen() const;

    ComPtr<IConfig> config_;
    // Set while buffering; cleared when a state change leaves buffering.
    bool buffering_ = false;
    std::unique_ptr<FrameMiniLrc> strip_;
};

}  // namespace orvo::ui
