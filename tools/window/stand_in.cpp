#include "tools/window/stand_in.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/string_conversions.h"
#include "core/media_library.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"

using namespace platform;
using namespace orvo;

namespace orvo_window {

void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

namespace {

ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    return config;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

}  // namespace

// --- the scripted player ---

void ScriptedPlayer::SetState(int state) {
    const int old = state_;
    state_ = state;
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnNotify(state, old); });
}

void ScriptedPlayer::SetPosition(double seconds) {
    const double old = position_;
    position_ = seconds;
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnPosition(old, seconds); });
}

void ScriptedPlayer::OpenItem(const std::wstring& title, const std::wstring& artist, const std::wstring& lyrics) {
    ComPtr<IMedia> item;
    if (FAILED(CreateMedia(item.put())) || !item) return;
    item->SetProperty(L"title", title.c_str());
    item->SetProperty(L"artist", artist.c_str());
    // Each scripted track is a track of its own.
    static int opened = 0;
    item->SetProperty(L"url", (L"script:" + std::to_wstring(++opened)).c_str());
    if (!lyrics.empty()) item->SetProperty(L"lrcfile", lyrics.c_str());
    item_ = item;
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnMediaOpened(item.get()); });
}

void ScriptedPlayer::OpenAgain() {
    if (ComPtr<IMedia> item = item_) NotifyAll([&](ISyncPlayEvent* sink) { sink->OnMediaOpened(item.get()); });
}

void ScriptedPlayer::SetLevels(const std::vector<int>& levels) {
    for (size_t i = 0; i < sizeof levels_ && !levels.empty(); ++i)
        levels_[i] = static_cast<unsigned char>(levels[i % levels.size()]);
}

HRESULT ScriptedPlayer::GetState(int* state) {
    if (!scripted_) return UIPlayer::GetState(state);
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT ScriptedPlayer::GetPosition(double* seconds) {
    if (!scripted_) return UIPlayer::GetPosition(seconds);
    if (!seconds) return E_POINTER;
    *seconds = position_;
    return S_OK;
}

HRESULT ScriptedPlayer::GetVisualData(double position, TimedLevel* levels) {
    if (!scripted_) return UIPlayer::GetVisualData(position, levels);
    if (!levels) return E_POINTER;
    std::memcpy(levels->frequency[0], levels_, sizeof levels_);
    return S_OK;
}

HRESULT ScriptedPlayer::GetCurrentMedia(IMedia** out) {
    if (!scripted_) return UIPlayer::GetCurrentMedia(out);
    if (!out) return E_POINTER;
    *out = item_.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT ScriptedPlayer::Seek(double seconds) {
    Out("player Seek " + Seconds(seconds));
    return scripted_ ? S_OK : UIPlayer::Seek(seconds);
}

HRESULT ScriptedPlayer::SetVolume(int volume) {
    Out("player SetVolume " + std::to_string(volume));
    return scripted_ ? S_OK : UIPlayer::SetVolume(volume);
}

void ScriptedPlayer::SetEqGain(int band, int gain) {
    if (band >= -1 && band <= 9) eq_gains_[band + 1] = std::clamp(gain, -12, 12);
}

HRESULT ScriptedPlayer::EnableEQ(bool on) {
    Out(std::string("player EnableEQ ") + (on ? "1" : "0"));
    if (!scripted_) return UIPlayer::EnableEQ(on);
    if (no_player_object_) return S_FALSE;
    eq_on_ = on;
    return S_OK;
}

HRESULT ScriptedPlayer::GetEQBand(int band, short* gain) {
    if (!scripted_) return UIPlayer::GetEQBand(band, gain);
    if (no_player_object_) return S_FALSE;
    if (!gain) return E_POINTER;
    if (band < -1 || band > 9) return E_INVALIDARG;
    *gain = static_cast<short>(eq_on_ ? eq_gains_[band + 1] : 0);
    return S_OK;
}

HRESULT ScriptedPlayer::SetEQBand(int band, int gain) {
    Out("player SetEQBand " + std::to_string(band) + " " + std::to_string(gain));
    if (!scripted_) return UIPlayer::SetEQBand(band, gain);
    if (no_player_object_) return S_FALSE;
    if (band < -1 || band > 9) return E_INVALIDARG;
    SetEqGain(band, gain);
    return S_OK;
}

HRESULT ScriptedPlayer::IsEQEnabled(bool* on) {
    if (!scripted_) return UIPlayer::IsEQEnabled(on);
    if (!on) return E_POINTER;
    *on = !no_player_object_ && eq_on_;
    return no_player_object_ ? S_FALSE : S_OK;
}

HRESULT ScriptedPlayer::EnableSpectrum(bool on) {
    Out(std::string("player EnableSpectrum ") + (on ? "1" : "0"));
    return scripted_ ? S_OK : UIPlayer::EnableSpectrum(on);
}

// --- the stand-in controller ---

StandIn::~StandIn() {
    RemoveIcon();
    DestroyWindow();
}

HWND StandIn::Make() { return handle = Create(L"orvo.player", HWND_MESSAGE); }

void StandIn::ShowTrayMenu(UINT, UINT default_item) {
    ComPtr<IConfig> config = Config();
    const UINT chosen = TrackSharedMenu(hwnd(), themes_, config.get(), default_item);
    if (chosen) SendMessage(WM_COMMAND, chosen, 0);
}

LRESULT StandIn::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (ProcessTrayMessage(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case WM_COMMAND: OnCommand(LOWORD(wparam)); return 0;
    case WM_FILL_FRAME_MENU: {
        ComPtr<IConfig> config = Config();
        FillSharedMenu(reinterpret_cast<HMENU>(wparam), themes_, config.get());
        return 0;
    }
    case WM_TIMER_TICK: return player_ && !player_->scripted() ? player_->OnPositionTick() : 0;
    case WM_PLAYER_NOTIFY:
        return player_ && !player_->scripted()
                   ? player_->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam))
                   : 0;
    case WM_PLAYER_ERROR:
        return player_ && !player_->scripted()
                   ? player_->OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam))
                   : 0;
    default: return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

void StandIn::OnCommand(unsigned id) {
    Out("command " + std::to_string(id));
    // The real player is driven by the transport commands, as the program's
    // controller drives it.
    if (!player_ || player_->scripted()) return;
    int state = 0;
    player_->GetState(&state);
    if (id == ID_PLAY) {
        if (state == kPlayPaused)
            player_->Play();
        else
            player_->PlayCurrent();
    } else if (id == ID_PAUSE) {
        player_->Pause();
    } else if (id == ID_STOP) {
        player_->Stop();
    } else if (id == ID_APPLY_VOLUME) {
        player_->ApplyVolume();
    }
}

}  // namespace orvo_window
