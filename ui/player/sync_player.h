// The UI thread's player control as the windows see it: ISyncPlayer (handed
// to each window by whoever makes it; the controller's own through
// GetSyncPlayer) and the events ISyncPlayEvent they advise on it.
#pragma once

#include "core/media.h"
#include "core/player_service.h"
#include "core/service.h"
#include "platform/window/messages.h"

namespace orvo {

inline constexpr IID IID_ISyncPlayer = platform::MakeGuid("{F248FF11-045A-4B7F-B8C9-7F886563B053}");
inline constexpr IID IID_ISyncPlayEvent = platform::MakeGuid("{CD664B64-E1E4-416C-A877-F79D46FBDBBA}");

class ISyncPlayer : public IUnknown {
public:
    virtual HRESULT CreatePlayer(int a, int b) = 0;
    virtual HRESULT Open(IMedia* item) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT PlayCurrent() = 0;
    virtual HRESULT ReleasePlayer() = 0;
    virtual HRESULT Seek(double seconds) = 0;
    virtual HRESULT GetPosition(double* seconds) = 0;
    virtual HRESULT GetState(int* state) = 0;
    virtual HRESULT GetVolume(unsigned* volume) = 0;
    virtual HRESULT SetVolume(int volume) = 0;
    virtual HRESULT Reserved1(int value) = 0;
    virtual HRESULT Reserved2(int value) = 0;
    virtual HRESULT EnableSpectrum(bool on) = 0;
    virtual HRESULT GetVisualData(double position, TimedLevel* levels) = 0;
    virtual HRESULT EnableEQ(bool on) = 0;
    virtual HRESULT GetEQBand(int band, short* gain) = 0;
    virtual HRESULT SetEQBand(int band, int gain) = 0;
    virtual HRESULT GetBufferPercent(int* percent) = 0;
    // With a reference added; null when nothing is open.
    virtual HRESULT GetCurrentMedia(IMedia** out) = 0;
    // The controller window every window sends its commands to.
    virtual platform::HWND GetMainWindow() = 0;
    virtual HRESULT GetPlayer(IPlayer** out) = 0;
    // Whether the player's equalizer is on; S_FALSE (off) without a player.
    virtual HRESULT IsEQEnabled(bool* on) = 0;
};

// Delivered on the UI thread; the dispatcher ignores the results.
class ISyncPlayEvent : public IUnknown {
public:
    // Every play-state change, after the facade acted on it.
    virtual HRESULT OnNotify(int new_state, int old_state) = 0;
    // A track stopped or ended, before the next item is chosen.
    virtual HRESULT OnEnd() = 0;
    virtual HRESULT OnReserved(int value) = 0;  // never fired
    // Every tick while a track is open.
    virtual HRESULT OnPosition(double old_seconds, double new_seconds) = 0;
    // An item was opened and its information completed, just before it plays.
    virtual HRESULT OnMediaOpened(IMedia* item) = 0;
    // PlayCurrent failed; where is "ISyncPlayer::CreatePlayer" or "ISyncPlayer::Open".
    virtual HRESULT OnError(HRESULT result, const wchar_t* where) = 0;
    virtual ~ISyncPlayEvent() = default;
};

// The facade of the running controller without a reference (never release
// it): E_POINTER for a null out, E_FAIL when there is none.
HRESULT GetSyncPlayer(ISyncPlayer** out);

}  // namespace orvo
