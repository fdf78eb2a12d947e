// The player service: IPlayer drives the audio engine and reports play-state
// changes and open failures to its IPlayNotify receivers.
#pragma once

#include <string>

#include "core/event_dispatch.h"
#include "core/media.h"
#include "engine/player.h"
#include "platform/timed_level.h"

namespace orvo {

using platform::TimedLevel;

// Play states, as GetState reports them and OnStateChanged carries them.
enum PlayState : int {
    kPlayClosed = 0,  // also after a failed open and when the play thread ends
    kPlayStopped = 1,  // stopped, or the track ended
    kPlayPaused = 2,
    kPlayPlaying = 3,
    kPlayBuffering = 6,  // network stream below its low-water mark
    kPlayOpened = 10,  // ready to play
};

// Every operation is called on the UI thread. The engine opens, stops and
// ends tracks on its own play thread, so results of Open and the state
// changes arrive later, through IPlayNotify.
class IPlayer : public IUnknown {
public:
    // Starts the engine. Until it has run, every operation except GetState
    // and GetPosition answers E_UNEXPECTED. A second call does nothing (S_FALSE).
    virtual HRESULT Init() = 0;
    // Local path or URL. S_OK when the engine took the command, S_FALSE when
    // it refused (a track is still open: Close first).
    virtual HRESULT Open(const wchar_t* path) = 0;
    virtual HRESULT Close() = 0;
    // S_OK when the engine took the command; S_FALSE when it was already so.
    virtual HRESULT Play() = 0;
    // S_OK when the engine stopped (paused) the track, S_FALSE when it did
    // not within its time-out or had nothing open.
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Seek(double seconds) = 0;
    virtual HRESULT GetPosition(double* seconds) = 0;
    virtual HRESULT GetState(int* state) = 0;
    // 0 to 100, the value last set.
    virtual HRESULT GetVolume(int* volume) = 0;
    virtual HRESULT SetVolume(int volume) = 0;
    virtual HRESULT Reserved14(int) = 0;
    virtual HRESULT Reserved15(int) = 0;
    virtual HRESULT EnableSpectrum(bool on) = 0;
    // S_FALSE, with the record unchanged, when there is no frame for that time.
    virtual HRESULT GetVisualData(double time, TimedLevel* levels) = 0;
    // S_OK when the equalizer was switched, S_FALSE when it already was so.
    virtual HRESULT EnableEQ(bool on) = 0;
    // band 0-9, or -1 for the preamplifier; gains in dB (-12 to 12).
    virtual HRESULT GetEQBand(int band, short* gain) = 0;
    // S_FALSE while the equalizer is off; the gain is kept and applied
    // whenever the equalizer is on, also for every track opened later.
    virtual HRESULT SetEQBand(int band, int gain) = 0;
    // Tags (when the item is not ready yet), duration and format of the
    // playing track; format may be null.
    virtual HRESULT GetMediaInfo(IMedia* item, MediaFormat* format) = 0;
    // Whole seconds; left unchanged while nothing is open.
    virtual HRESULT GetDuration(double* seconds) = 0;
    virtual HRESULT GetBufferPercent(int* percent) = 0;
    // Whether the equalizer is on, as EnableEQ last left it.
    virtual HRESULT IsEQEnabled(bool* on) = 0;
};

// Receives play-state changes and open failures, on the engine's play
// thread; a receiver that touches windows posts itself a message.
class IPlayNotify : public IUnknown {
public:
    // Only when the state changed.
    virtual void OnStateChanged(int new_state, int old_state) = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5(int) = 0;
    virtual void Reserved6(int, int, int, int) = 0;
    virtual void Reserved7(int) = 0;
    // An open failed: code 0 and the failing stage's text; the state then
    // becomes closed.
    virtual void OnError(int code, const wchar_t* text) = 0;
    virtual ~IPlayNotify() = default;
};

// A new player service. It also answers IEventDispatcher, so a receiver
// advises itself with EventReceiver<IPlayNotify>::Advise on it.
HRESULT CreatePlayer(IPlayer** out);
// The same, playing on the named output device ("wave_out:null",
// "direct_sound"); empty picks the device automatically.
HRESULT CreatePlayer(IPlayer** out, const std::string& output_device);

namespace detail {

// The text OnError carries for an engine open-failure stage.
const wchar_t* OpenErrorText(int error);
// The engine volume for a service volume: the square-root curve that makes
// the lower half of the slider audible.
int EngineVolume(int volume);
// The engine's spectrum frame as the visualisation's record. Only the first
// 256 entries of frequency channel 0 and of both waveform channels are written.
void ToTimedLevel(const engine::spectrum_frame& frame, TimedLevel* levels);

}  // namespace detail
}  // namespace orvo
