// FrameEQ: the equalizer window (class "FrameEQ", theme window 33). Eleven
// vertical sliders, the preamplifier and ten bands, set the player's
// equalizer through the UI player it is made with; one button switches it on and off
// (and looks pressed while it is on), another puts every gain back to 0. The main window opens and closes it.
// Its accelerators act only while it has the focus: key messages reach only
// the focused window, and the frame's filter takes only its own.
#pragma once

#include <array>
#include <cstdint>

#include "core/config.h"
#include "ui/frame/dream_frame.h"
#include "ui/player/sync_player.h"
#include "ui/snap/magneticable.h"

namespace orvo::ui {

inline constexpr wchar_t kEqClass[] = L"FrameEQ";

class FrameEQ : public Skin::DreamFrame<FrameEQ>, public Magneticable<FrameEQ, 0> {
public:
    static constexpr int kThemeWindow = 33;
    static constexpr const wchar_t* kPlaceKey = L"ui.place-eq";
    static constexpr Skin::PlaceKind kPlaceKind = Skin::PlaceKind::kPositionAndSize;
    // Gains index 0 is the preamplifier (player band -1), 1 to 10 the bands 0 to 9.
    static constexpr int kGainCount = 11;
    static constexpr int kFirstBand = -1;

    FrameEQ() = default;
    ~FrameEQ() override;

    // Makes and shows the window at its remembered place, else where the
    // theme puts it, setting player's equalizer (none: the controls set
    // nothing); null when it cannot be made.
    platform::HWND CreateEQ(ISyncPlayer* player);

    const std::array<int16_t, kGainCount>& gains() const { return gains_; }
    bool enabled() const { return enabled_; }

    platform::BOOL ProcessFrameMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                       platform::LPARAM lparam, platform::LRESULT& result);

private:
    void OnCreate(platform::HWND hwnd);
    void OnDestroy(platform::HWND hwnd);
    void OnCommand(unsigned id);
    void OnVScroll(platform::WPARAM wparam, platform::LPARAM lparam);
    void ReadGains();
    void ShowGains();
    void SendGains();
    void ShowOnOff();

    ISyncPlayer* player_ = nullptr;  // not counted: it outlives the windows
    ComPtr<IConfig> config_;
    std::array<int16_t, kGainCount> gains_{};
    // The player's state when the window is made; then each press flips it.
    bool enabled_ = false;
};

}  // namespace orvo::ui
