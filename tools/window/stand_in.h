// The world orvo-window runs a window in: a stand-in for the program's
// controller window ("orvo.player") that prints the commands it gets and
// owns the tray icon and the shared menu's theme list, and a scripted player
// that answers the windows' questions from the script (or the real UI
// player with --play).
#pragma once

#include <string>
#include <vector>

#include "app/tray_icon_impl.h"
#include "core/config.h"
#include "core/media.h"
#include "platform/window/window_impl.h"
#include "ui/commands/shared_menu.h"
#include "ui/player/ui_player.h"

namespace orvo_window {

void Out(const std::string& line);

// With --play the UI player acts on the real engine; otherwise its answers
// come from the script: state 0, position 0, no item until told otherwise.
class ScriptedPlayer : public orvo::UIPlayer {
public:
    ScriptedPlayer(const platform::HWND& main_window, bool scripted) : UIPlayer(main_window), scripted_(scripted) {}

    bool scripted() const { return scripted_; }
    // The script's events, fired to the windows as the UI player would.
    void SetState(int state);
    void SetPosition(double seconds);
    void OpenItem(const std::wstring& title, const std::wstring& artist, const std::wstring& lyrics);
    // The current item opened once more (as repeat-one plays it again).
    void OpenAgain();
    void SetLevels(const std::vector<int>& levels);
    // The scripted equalizer, kept as the player service keeps it: gains of
    // bands -1 to 9, read back as 0 while it is off; with no player object
    // its calls fail and change nothing.
    void SetEqGain(int band, int gain);
    void SetEqOn(bool on) { eq_on_ = on; }
    void SetNoPlayerObject(bool none) { no_player_object_ = none; }

    platform::HRESULT GetState(int* state) override;
    platform::HRESULT GetPosition(double* seconds) override;
    platform::HRESULT GetVisualData(double position, platform::TimedLevel* levels) override;
    platform::HRESULT GetCurrentMedia(orvo::IMedia** out) override;
    platform::HRESULT Seek(double seconds) override;
    platform::HRESULT SetVolume(int volume) override;
    platform::HRESULT EnableEQ(bool on) override;
    platform::HRESULT GetEQBand(int band, short* gain) override;
    platform::HRESULT SetEQBand(int band, int gain) override;
    platform::HRESULT EnableSpectrum(bool on) override;
    platform::HRESULT IsEQEnabled(bool* on) override;

private:
    bool scripted_;
    int state_ = 0;
    double position_ = 0;
    orvo::ComPtr<orvo::IMedia> item_;
    unsigned char levels_[256] = {};
    int eq_gains_[11] = {};
    bool eq_on_ = false;
    bool no_player_object_ = false;
};

class StandIn : public platform::WindowImpl, public orvo::CTrayIconImpl<StandIn> {
public:
    StandIn() = default;
    ~StandIn() override;

    platform::HWND Make();
    void set_player(ScriptedPlayer* player) { player_ = player; }
    using platform::WindowImpl::hwnd;

    void ShowTrayMenu(platform::UINT icon_id, platform::UINT default_item);
    void ToggleShown() { Out("toggle"); }

    // What the real UI player needs of the controller.
    platform::HWND handle = nullptr;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    void OnCommand(unsigned id);

    ScriptedPlayer* player_ = nullptr;
    orvo::ThemeList themes_;
};

}  // namespace orvo_window
