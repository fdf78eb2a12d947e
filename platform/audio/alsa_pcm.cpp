#include "platform/audio/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/audio/lingering_close.h"
#include "platform/tick.h"

namespace platform {
namespace {

// ALSA prints its own complaints (a missing card, say) on stderr; we report
// failures through our own results instead.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t AlsaFormat(SampleFormat f) {
    switch (f) {
        case SampleFormat::U8: return SND_PCM_FORMAT_U8;
        case SampleFormat::S16LE: return SND_PCM_FORMAT_S16_LE;
        case SampleFormat::S24LE3: return SND_PCM_FORMAT_S24_3LE;
    }
    return SND_PCM_FORMAT_S16_LE;
}

// A track ends with a tenth of a second left to play; a stream with no more
// than this left has run down to its tail.
constexpr uint32_t kTailMs = 150;

// Through a sound server's plug-in (PulseAudio's, PipeWire's), every opened
// device is a new stream, and the server starts a new stream only after its
// sink's latency: the plug-in asks for none, so up to two seconds of silence
// between two tracks. One stream is therefore held from one track to the next.
struct HeldPcm {
    snd_pcm_t* pcm = nullptr;
    std::string device;
    PcmFormat format;
    size_t asked_buffer = 0;
    size_t asked_period = 0;
    size_t buffer_bytes = 0;
    bool can_pause = false;
    uint64_t serial = 0;
    uint64_t close_wait = 0;  // its close, waiting
};

// Both never destroyed, so that a close late in the exit finds them.
std::mutex& HeldLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

HeldPcm& Held() {
    static auto* held = new HeldPcm;
    return *held;
}

void CloseNow(snd_pcm_t* pcm) {
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
}

// A held tail is heard to its end before its stream goes: at the end of a
// list, at exit, or when a stream of another format follows.
void PlayOutAndClose(snd_pcm_t* pcm) {
    constexpr uint32_t kPlayOutLimitMs = 1000;  // a stalled server holds no one for long
    // A sound server's delay comes from its last timing reading, which a
    // loaded server gives late: closing on the first zero would take back
    // the last milliseconds its sink had mixed but not yet played.
    constexpr uint32_t kSinkSlackMs = 20;
    const uint32_t start = GetTickCount();
    snd_pcm_sframes_t delay = 0;
    bool played_out = false;
    while (snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0 &&
           TickDiff(GetTickCount(), start) < kPlayOutLimitMs) {
        if (delay <= 0) {
            played_out = true;
            break;
        }
        Sleep(5);
    }
    if (played_out) Sleep(kSinkSlackMs);
    CloseNow(pcm);
}

bool SameFormat(const PcmFormat& a, const PcmFormat& b) {
    return a.rate == b.rate && a.channels == b.channels && a.sample == b.sample;
}

}  // namespace

// A device object that goes has no next track to hand its stream to.
AlsaPcm::~AlsaPcm() {
    if (pcm_) CloseNow(pcm_);
}

bool AlsaPcm::AtTail() {
    if (snd_pcm_type(pcm_) != SND_PCM_TYPE_IOPLUG || snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return false;
    return QueuedBytes() * 1000 <= static_cast<size_t>(format_.BytesPerSecond()) * kTailMs;
}

bool AlsaPcm::TakeHeld(const std::string& device, const PcmFormat& format, size_t buffer_bytes,
                       size_t period_bytes) {
    snd_pcm_t* other = nullptr;
    uint64_t close_wait = 0;
    {
        std::lock_guard<std::mutex> hold(HeldLock());
        HeldPcm& held = Held();
        if (!held.pcm) return false;
        close_wait = held.close_wait;
        if (held.device == device && SameFormat(held.format, format) && held.asked_buffer == buffer_bytes &&
            held.asked_period == period_bytes) {
            pcm_ = held.pcm;
            buffer_bytes_ = held.buffer_bytes;
            can_pause_ = held.can_pause;
        } else {
            other = held.pcm;  // another stream starts: the held one has no use
        }
        held.pcm = nullptr;
    }
    KeepOpen(close_wait);
    if (other) PlayOutAndClose(other);
    return pcm_ != nullptr;
}

void AlsaPcm::Hold() {
    snd_pcm_t* previous = nullptr;
    uint64_t serial = 0;
    uint64_t previous_wait = 0;
    {
        std::lock_guard<std::mutex> hold(HeldLock());
        HeldPcm& held = Held();
        previous = held.pcm;
        previous_wait = held.close_wait;
        held = HeldPcm{pcm_, device_, format_, asked_buffer_, asked_period_, buffer_bytes_, can_pause_, held.serial + 1};
        serial = held.serial;
    }
    if (previous) {
        KeepOpen(previous_wait);
        CloseNow(previous);
    }
    // Unless a track takes it over, it goes once its tail has played, when
    // another stream starts, or at exit.
    const uint64_t wait = CloseLater([serial] {
        snd_pcm_t* pcm = nullptr;
        {
            std::lock_guard<std::mutex> hold(HeldLock());
            HeldPcm& held = Held();
            if (held.serial != serial) return;
            pcm = held.pcm;
            held.pcm = nullptr;
        }
        if (pcm) PlayOutAndClose(pcm);
    });
    std::lock_guard<std::mutex> hold(HeldLock());
    if (Held().serial == serial) Held().close_wait = wait;
}

bool AlsaPcm::Fail(const std::string& what, int err) {
    error_ = what + (err ? std::string(": ") + snd_strerror(err) : std::string());
    if (pcm_) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }
    return false;
}

bool AlsaPcm::Open(const std::string& device, const PcmFormat& format, size_t buffer_bytes, size_t period_bytes) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaErrors); });
    Close();
    format_ = format;
    paused_ = false;
    device_ = device;
    asked_buffer_ = buffer_bytes;
    asked_period_ = period_bytes;
    if (TakeHeld(device, format, buffer_bytes, period_bytes)) {
        error_.clear();
        return true;
    }
    int err = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm_ = nullptr;
        return Fail("cannot open ALSA device \"" + device + "\"", err);
    }
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm_, hw);
    if ((err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return Fail("interleaved access refused", err);
    if ((err = snd_pcm_hw_params_set_format(pcm_, hw, AlsaFormat(format.sample))) < 0)
        return Fail("sample format refused", err);
    if ((err = snd_pcm_hw_params_set_channels(pcm_, hw, format.channels)) < 0)
        return Fail(std::to_string(format.channels) + " channels refused", err);
    snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
    unsigned rate = format.rate;
    if ((err = snd_pcm_hw_params_set_rate(pcm_, hw, rate, 0)) < 0)
        return Fail(std::to_string(format.rate) + " Hz refused", err);
    const uint32_t frame = format.FrameBytes();
    snd_pcm_uframes_t buffer_frames = buffer_bytes / frame;
    snd_pcm_uframes_t period_frames = period_bytes / frame;
    snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer_frames);
    snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period_frames, nullptr);
    if ((err = snd_pcm_hw_params(pcm_, hw)) < 0) return Fail("hardware parameters refused", err);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer_frames);
    buffer_bytes_ = buffer_frames * frame;
    can_pause_ = snd_pcm_hw_params_can_pause(hw) == 1;

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm_, sw);
    // Sound starts with the first write, as a wave device's does.
    snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1);
    if ((err = snd_pcm_sw_params(pcm_, sw)) < 0) return Fail("software parameters refused", err);
    if ((err = snd_pcm_prepare(pcm_)) < 0) return Fail("cannot prepare the device", err);
    error_.clear();
    return true;
}

void AlsaPcm::Close() {
    if (!pcm_) return;
    if (AtTail())
        Hold();
    else
        CloseNow(pcm_);
    pcm_ = nullptr;
    paused_ = false;
}

bool AlsaPcm::Recover(int err) {
    if (err == -EPIPE || err == -ESTRPIPE || err == -EBADFD) {
        paused_ = false;
        return snd_pcm_prepare(pcm_) >= 0;
    }
    return false;
}

size_t AlsaPcm::AvailableBytes() {
    if (!pcm_) return 0;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    // An underrun or a fresh device takes a whole buffer.
    if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SETUP) return buffer_bytes_;
    snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
    if (avail < 0) return Recover(static_cast<int>(avail)) ? buffer_bytes_ : 0;
    return std::min(static_cast<size_t>(avail) * format_.FrameBytes(), buffer_bytes_);
}

size_t AlsaPcm::QueuedBytes() {
    if (!pcm_) return 0;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PAUSED && state != SND_PCM_STATE_PREPARED &&
        state != SND_PCM_STATE_DRAINING)
        return 0;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay) * format_.FrameBytes();
}

size_t AlsaPcm::Write(const void* data, size_t bytes) {
    if (!pcm_) return 0;
    if (paused_) Resume();
    const uint32_t frame = format_.FrameBytes();
    size_t frames = std::min(bytes, AvailableBytes()) / frame;
    if (frames == 0) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const float left = left_.load(), right = right_.load();
    const bool remap = format_.channels == 6;
    if (left < 1.0f || right < 1.0f || remap) {
        scratch_.assign(src, src + frames * frame);
        if (remap) {
            // Decoders hand 5.1 in the wave order (FL FR FC LFE BL BR); ALSA
            // expects FL FR RL RR FC LFE.
            static constexpr int kTo[6] = {0, 1, 4, 5, 2, 3};
            const uint32_t width = format_.BytesPerSample();
            std::vector<uint8_t> tmp(frame);
            for (size_t f = 0; f < frames; ++f) {
                uint8_t* p = scratch_.data() + f * frame;
                for (int c = 0; c < 6; ++c) std::memcpy(&tmp[kTo[c] * width], p + c * width, width);
                std::memcpy(p, tmp.data(), frame);
            }
        }
        ApplyGain(format_, scratch_.data(), scratch_.size(), left, right);
        src = scratch_.data();
    }
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, src, frames);
    if (n < 0 && Recover(static_cast<int>(n))) n = snd_pcm_writei(pcm_, src, frames);
    if (n < 0) return 0;  // -EAGAIN: full after all
    return static_cast<size_t>(n) * frame;
}

void AlsaPcm::Pause() {
    if (!pcm_ || paused_) return;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && can_pause_) snd_pcm_pause(pcm_, 1);
    // Without hardware pause the queued sound plays out and nothing follows
    // until the next write.
    paused_ = true;
}

void AlsaPcm::Resume() {
    if (!pcm_ || !paused_) return;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) snd_pcm_pause(pcm_, 0);
    paused_ = false;
}

void AlsaPcm::Reset() {
    if (!pcm_) return;
    paused_ = false;
    // Stopping would end the server's stream, and the next track's would
    // start behind the sink's latency; a tail is worth hearing anyway.
    if (AtTail()) return;
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
}

bool AlsaPcm::Drain(uint32_t timeout_ms) {
    if (!pcm_) return true;
    Resume();
    const uint32_t start = GetTickCount();
    while (QueuedBytes() > 0 && snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) {
        if (TickDiff(GetTickCount(), start) >= timeout_ms) return false;
        Sleep(10);
    }
    return true;
}

void AlsaPcm::SetGain(float left, float right) {
    left_ = std::clamp(left, 0.0f, 1.0f);
    right_ = std::clamp(right, 0.0f, 1.0f);
}

}  // namespace platform
