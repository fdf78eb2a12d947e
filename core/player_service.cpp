/*
 * Puts the IPlayer interface over an engine::player: calls go down to the engine, and its
 * callbacks come back on the play thread as IPlayNotify events. Init has to succeed before the
 * methods that drive the engine, which otherwise return E_UNEXPECTED. Play, Pause and Stop do not
 * set the state themselves; the engine's callbacks do, through SetState, which reports real
 * changes only. The equalizer switch and gains are kept here as well as in the engine, because
 * they must be sent again after an open.
 */
#include "core/player_service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "base/string_conversions.h"
#include "core/item_info.h"
#include "engine/player.h"

namespace orvo {

namespace detail {

namespace {

// Bands count from -1, so an index into eq_gains_ is band - kEqFirstBand: the preamplifier has
// index 0, band 0 has index 1 and band 9 has index 10.
constexpr int kEqFirstBand = -1;  // the preamplifier
constexpr int kEqLastBand = 9;
constexpr int kEqMaxGain = 12;

}  // namespace

const wchar_t* OpenErrorText(int error) {
    switch (error) {
        case engine::error_none: return L"No error.";
        case engine::error_stream: return L"File not found.";
        case engine::error_parser: return L"Internal error.";
        case engine::error_decoder: return L"Decoder error.";
        case engine::error_output: return L"Device error.";
    }
    // Receivers format the text; they are never handed a null one.
    return L"Unknown error.";
}

// Maps the user's 0-100 to the engine's 0-100 along a square root, which lifts the low end: 25
// becomes 50, 50 becomes 70 (70.7 truncated), and 0 and 100 stay as they are.
int EngineVolume(int volume) {
    // Clamped first: the root of a negative volume is no number.
    const double v = std::clamp(volume, 0, 100);
    return static_cast<int>(std::trunc(std::sqrt(v / 100.0) * 100.0));
}

void ToTimedLevel(const engine::spectrum_frame& frame, TimedLevel* levels) {
    levels->state = static_cast<int32_t>(frame.reserved);
    levels->timeStamp = frame.timestamp;
    for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < 256; ++i) {
            // Signed PCM to 0-255 with silence in the middle.
            const int sample = frame.samples[channel][i] + 32768;
            // -32768 gives 0, silence gives 127 (32768 * 255 / 65535, rounded down) and 32767
            // gives 255. The product stays below 17 million, so int is wide enough.
            levels->waveform[channel][i] = static_cast<uint8_t>(sample * 255 / 65535);
        }
    }
    // Clamped before the cast, since a uint8_t would wrap: 300 becomes 255, not 44.
    for (int i = 0; i < 256; ++i)
        levels->frequency[0][i] = static_cast<uint8_t>(std::clamp<int>(frame.magnitudes[0][i], 0, 255));
}

class ImplPlayer : public IPlayer,
                   public IEventDispatcherImpl<IPlayNotify, IID_IPlayNotify>,
                   public engine::player_callback {
public:
    explicit ImplPlayer(std::string output_device = {}) : device_(std::move(output_device)) {}

    // The callback is detached before the shutdown, because the engine holds a plain pointer to
    // this object and reports through it from the play thread.
    ~ImplPlayer() override {
        if (engine_) {
            engine_->set_callback(nullptr);
            engine_->shutdown();
            engine_.reset();
        }
    }

    // The bases lie at different addresses inside the object, so each pointer is cast to its
    // interface before it becomes void*. IUnknown is answered with the IPlayer part each time,
    // which gives the object one identity.
    void* FindInterface(REFIID iid) {
        if (iid == IID_IPlayer || iid == IID_IUnknown) return static_cast<IPlayer*>(this);
        if (iid == IID_IEventDispatcher) return static_cast<IEventDispatcher*>(this);
        return nullptr;
    }

    // --- IPlayer ---------------------------------------------------------

    HRESULT Init() override {
        // S_FALSE tells a repeated call that the engine already runs. engine_ is assigned only
        // after a successful start, so Init can be called again after E_FAIL.
        if (engine_) return S_FALSE;
        auto engine = engine::make_player();
        if (!engine->start()) return E_FAIL;
        engine->set_callback(this);
        engine_ = std::move(engine);
        return S_OK;
    }

    HRESULT Open(const wchar_t* path) override {
        if (!engine_) return E_UNEXPECTED;
        if (!path) return E_INVALIDARG;
        // Kept whole: a path cut to a fixed size names another file.
        path_ = netbase::WideToUtf8(path);
        // S_FALSE means that the engine refused the request. S_OK does not change the state yet;
        // that happens in on_opened or on_open_failed.
        return engine_->open(path_.c_str(), device_.c_str()) ? S_OK : S_FALSE;
    }

    HRESULT Close() override {
        if (!engine_) return E_UNEXPECTED;
        engine_->close();
        return S_OK;
    }

    HRESULT Play() override {
        if (!engine_) return E_UNEXPECTED;
        return engine_->play() ? S_OK : S_FALSE;
    }

    HRESULT Stop() override {
        if (!engine_) return E_UNEXPECTED;
        return engine_->stop() ? S_OK : S_FALSE;
    }

    HRESULT Pause() override {
        if (!engine_) return E_UNEXPECTED;
        return engine_->pause() ? S_OK : S_FALSE;
    }

    HRESULT Seek(double seconds) override {
        if (!engine_) return E_UNEXPECTED;
        // Fractions are dropped, so 83.7 seeks to second 83.
        engine_->seek(std::trunc(seconds));
        return S_OK;
    }

    HRESULT GetPosition(double* seconds) override {
        if (!seconds) return E_POINTER;
        *seconds = engine_ ? engine_->get_position() : 0.0;
        return S_OK;
    }

    HRESULT GetState(int* state) override {
        if (!state) return E_POINTER;
        *state = state_.load();
        return S_OK;
    }

    HRESULT GetVolume(int* volume) override {
        if (!volume) return E_POINTER;
        if (!engine_) return E_UNEXPECTED;
        // What was set, not the engine's curved value: a slider that reads
        // and writes the volume back must not make it creep upwards.
        *volume = volume_.load();
        return S_OK;
    }

    HRESULT SetVolume(int volume) override {
        if (!engine_) return E_UNEXPECTED;
        volume = std::clamp(volume, 0, 100);
        // The clamped value is stored and the curved one sent: after SetVolume(50) GetVolume gives
        // 50 while the engine has 70, and after SetVolume(150) both have 100.
        volume_ = volume;
        engine_->set_volume(EngineVolume(volume));
        return S_OK;
    }

    HRESULT Reserved14(int) override { return S_OK; }
    HRESULT Reserved15(int) override { return S_OK; }

    HRESULT EnableSpectrum(bool on) override {
        if (!engine_) return E_UNEXPECTED;
        engine_->enable_spectrum(on ? 1 : 0);
        return S_OK;
    }

    HRESULT GetVisualData(double time, TimedLevel* levels) override {
        if (!engine_) return E_UNEXPECTED;
        if (!levels) return E_POINTER;
        engine::spectrum_frame frame{};
        // On S_FALSE the caller's levels are left untouched, as the frame is converted only after
        // the engine has filled it.
        if (!engine_->get_spectrum(&frame, time)) return S_FALSE;
        ToTimedLevel(frame, levels);
        return S_OK;
    }

    HRESULT EnableEQ(bool on) override {
        if (!engine_) return E_UNEXPECTED;
        std::lock_guard<std::mutex> hold(eq_lock_);
        // Recorded before the engine answers: even after S_FALSE, IsEQEnabled reports the
        // requested setting and on_opened acts on it.
        eq_on_ = on;
        if (!engine_->enable_eq(on ? 1 : 0)) return S_FALSE;
        // The filter starts flat each time it goes into the chain.
        if (on) SendEqGains();
        return S_OK;
    }

    // Reads the engine's present gain, not eq_gains_, so the result can differ from the gain last
    // requested through SetEQBand.
    HRESULT GetEQBand(int band, short* gain) override {
        if (!engine_) return E_UNEXPECTED;
        if (!gain) return E_POINTER;
        if (band < kEqFirstBand || band > kEqLastBand) return E_INVALIDARG;
        *gain = static_cast<short>(engine_->get_eq_band(band));
        return S_OK;
    }

    HRESULT SetEQBand(int band, int gain) override {
        if (!engine_) return E_UNEXPECTED;
        if (band < kEqFirstBand || band > kEqLastBand) return E_INVALIDARG;
        std::lock_guard<std::mutex> hold(eq_lock_);
        gain = std::clamp(gain, -kEqMaxGain, kEqMaxGain);
        // Stored whatever the engine answers, so a gain set while the equalizer is off, or refused
        // with S_FALSE, goes out with the next SendEqGains. A gain of 20 is stored as 12.
        eq_gains_[static_cast<size_t>(band - kEqFirstBand)] = gain;
        return engine_->set_eq_band(band, gain) ? S_OK : S_FALSE;
    }

    HRESULT GetMediaInfo(IMedia* item, MediaFormat* format) override {
        if (!engine_) return E_UNEXPECTED;
        if (!item) return E_POINTER;
        const TagLookup tag = [this](const char* name) { return engine_->get_tag(name); };
        // Read once, before anything is copied, so that tags and duration follow the same
        // decision. An item that is already ready keeps its own data, and only format is filled
        // for it.
        const bool ready = item->IsReady();
        if (!ready) CopyItemTags(item, tag);
        const engine::media_info* info = engine_->get_media_info();
        // Without media info the call still succeeds, but format is not written; a caller has to
        // initialise it beforehand.
        if (!info) return S_OK;
        if (!ready) SetItemDuration(item, info->length);
        if (format) FillMediaFormat(*info, tag, format);
        return S_OK;
    }

    HRESULT GetDuration(double* seconds) override {
        if (!seconds) return E_POINTER;
        if (!engine_) return E_UNEXPECTED;
        // *seconds keeps its old value when there is no media info, although S_OK is returned, so
        // callers should set it first.
        if (const engine::media_info* info = engine_->get_media_info()) *seconds = info->length;
        return S_OK;
    }

    HRESULT GetBufferPercent(int* percent) override {
        if (!percent) return E_POINTER;
        if (!engine_) return E_UNEXPECTED;
        *percent = engine_->get_buffer_fill();
        return S_OK;
    }

    HRESULT IsEQEnabled(bool* on) override {
        if (!on) return E_POINTER;
        if (!engine_) return E_UNEXPECTED;
        std::lock_guard<std::mutex> hold(eq_lock_);
        *on = eq_on_;
        return S_OK;
    }

    // --- engine notifications, on the play thread ------------------------

    void on_reserved() override {
        NotifyAll([](IPlayNotify* sink) { sink->Reserved7(0); });
    }
    void on_opened() override {
        {
            // Each open starts the equalizer flat; the user's curve goes back in
            // before the track is heard.
            std::lock_guard<std::mutex> hold(eq_lock_);
            if (eq_on_) SendEqGains();
        }
        // Outside the block above because eq_lock_ is not recursive: a receiver that called an
        // equalizer method from this notification would otherwise block on its own thread.
        SetState(kPlayOpened);
    }
    void on_open_failed() override {
        const wchar_t* text = OpenErrorText(engine_ ? engine_->get_error() : engine::error_none);
        // The error goes out before the state change. If the state was already kPlayClosed,
        // SetState stays silent and OnError is the only report of the failure.
        NotifyAll([text](IPlayNotify* sink) { sink->OnError(0, text); });
        SetState(kPlayClosed);
    }
    void on_playing() override { SetState(kPlayPlaying); }
    void on_paused() override { SetState(kPlayPaused); }
    void on_stopped() override { SetState(kPlayStopped); }
    void on_closed() override { SetState(kPlayClosed); }
    // Usually no second event after on_closed: the state is then kPlayClosed already, and SetState
    // drops the repeat.
    void on_thread_exit() override { SetState(kPlayClosed); }
    void on_buffering() override { SetState(kPlayBuffering); }

private:
    void SetState(int state) {
        // The exchange reads the old state and writes the new one in a single step, so when two
        // threads set the same state, only one of them sees a change and notifies.
        const int old = state_.exchange(state);
        if (old == state) return;
        NotifyAll([state, old](IPlayNotify* sink) { sink->OnStateChanged(state, old); });
    }

    // Caller holds eq_lock_.
    void SendEqGains() {
        for (int band = kEqFirstBand; band <= kEqLastBand; ++band)
            engine_->set_eq_band(band, eq_gains_[static_cast<size_t>(band - kEqFirstBand)]);
    }

    // Null until Init succeeds, which is what the E_UNEXPECTED checks test.
    std::unique_ptr<engine::player> engine_;  // set by Init
    const std::string device_;
    // Atomic because the play thread writes it in SetState while GetState may read it on another
    // thread.
    std::atomic<int> state_{kPlayClosed};
    std::string path_;  // the last path or URL opened, UTF-8
    std::atomic<int> volume_{100};

    // Guards eq_on_ and eq_gains_, and is held while gains are sent, so that a SetEQBand on one
    // thread cannot be overwritten in the engine by an older curve from on_opened.
    std::mutex eq_lock_;
    bool eq_on_ = false;
    std::array<int, kEqLastBand - kEqFirstBand + 1> eq_gains_{};  // preamplifier first
};

}  // namespace detail

HRESULT CreatePlayer(IPlayer** out) { return platform::CreateInstance<detail::ImplPlayer>(IID_IPlayer, out); }

// The device is fixed for the player's life and handed to the engine at each Open; another device
// needs another player.
HRESULT CreatePlayer(IPlayer** out, const std::string& output_device) {
    return platform::CreateInstance<detail::ImplPlayer>(IID_IPlayer, out, output_device);
}

}  // namespace orvo
