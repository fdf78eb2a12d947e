// UIPlayer: the one object through which the UI thread drives playback. It
// owns the player service and the item being played, turns the service's
// play-thread notifications into messages to the controller window, and on
// the UI thread decides what comes next (volume, tags, play, the next item by
// the play order, marking items that fail), telling the windows through
// ISyncPlayEvent.
#pragma once

#include <string>

#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/player_service.h"
#include "ui/player/real_timer.h"
#include "ui/player/sync_player.h"

namespace orvo {

class UIPlayer : public detail::EventReceiver<IPlayNotify>,
                 public detail::EventReceiver<IMediaNotify>,
                 public ISyncPlayer,
                 public detail::IEventDispatcherImpl<ISyncPlayEvent, IID_ISyncPlayEvent>,
                 public RealTimer {
public:
    // main_window is read at every post, so it always names the live window.
    explicit UIPlayer(const platform::HWND& main_window);
    ~UIPlayer() override;

    // Start-up: from now on a change of the current item plays it.
    void Init();
    void Term();
    void PlayNext();
    void ApplyVolume();
    // The output the next player service plays on ("wave_out:null"); empty,
    // as in the program, lets the engine choose.
    void SetOutputDevice(const std::string& device) { output_device_ = device; }

    // The controller window's handlers of WM_PLAYER_NOTIFY, WM_PLAYER_ERROR
    // and WM_TIMER_TICK; each returns 0.
    platform::LRESULT OnPlayNotify(int new_state, int old_state);
    platform::LRESULT OnPlayError(int code, const wchar_t* text);
    platform::LRESULT OnPositionTick();

    // IUnknown: the object lives as long as the controller; nothing is counted.
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // IPlayNotify, on the engine's play thread: these only post.
    void OnStateChanged(int new_state, int old_state) override;
    void Reserved4() override {}
    void Reserved5(int) override {}
    void Reserved6(int, int, int, int) override {}
    void Reserved7(int) override {}
    void OnError(int code, const wchar_t* text) override;

    // IMediaNotify
    void OnCurrentListEvent(int code, IMediaList* list, int a, int b) override;
    void OnListEvent(int, IMediaList*, int, int, int) override {}
    void OnLibraryEvent(int, IMediaList*, IMediaList*) override {}

    // ISyncPlayer
    HRESULT CreatePlayer(int a, int b) override;
    HRESULT Open(IMedia* item) override;
    HRESULT Close() override;
    HRESULT Play() override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT PlayCurrent() override;
    HRESULT ReleasePlayer() override;
    HRESULT Seek(double seconds) override;
    HRESULT GetPosition(double* seconds) override;
    HRESULT GetState(int* state) override;
    HRESULT GetVolume(unsigned* volume) override;
    HRESULT SetVolume(int volume) override;
    HRESULT Reserved1(int value) override;
    HRESULT Reserved2(int value) override;
    HRESULT EnableSpectrum(bool on) override;
    HRESULT GetVisualData(double position, TimedLevel* levels) override;
    HRESULT EnableEQ(bool on) override;
    HRESULT GetEQBand(int band, short* gain) override;
    HRESULT SetEQBand(int band, int gain) override;
    HRESULT GetBufferPercent(int* percent) override;
    HRESULT GetCurrentMedia(IMedia** out) override;
    platform::HWND GetMainWindow() override { return main_window_; }
    HRESULT GetPlayer(IPlayer** out) override;
    HRESULT IsEQEnabled(bool* on) override;

private:
    using PlayReceiver = detail::EventReceiver<IPlayNotify>;
    using MediaReceiver = detail::EventReceiver<IMediaNotify>;
    using Dispatcher = detail::IEventDispatcherImpl<ISyncPlayEvent, IID_ISyncPlayEvent>;

    // after_failure: the current item just failed to open, so choosing it
    // again (repeat one) would retry it for ever.
    void ChooseNext(bool after_failure);
    void FireError(HRESULT result, const wchar_t* where);

    const platform::HWND& main_window_;
    std::string output_device_;
    ComPtr<IPlayer> player_;
    ComPtr<IMedia> media_;
    double position_ = 0;
    bool volume_applied_ = false;
    bool do_not_advance_ = false;
};

}  // namespace orvo
