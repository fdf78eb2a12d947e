// One ALSA playback PCM opened without blocking: room, queued sound, write,
// pause, resume, drop, drain and a software volume. The wave output stands on
// it; the play thread is its only writer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/pcm_format.h"

typedef struct _snd_pcm snd_pcm_t;

namespace platform {

class AlsaPcm {
public:
    AlsaPcm() = default;
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    // Opens `device` ("default", "null", "hw:0" ...) for `format`. The device
    // may convert rate and channels (ALSA's plug layer does), but a device
    // that would play another rate than asked is refused: false, with the
    // reason in LastError().
    bool Open(const std::string& device, const PcmFormat& format, size_t buffer_bytes, size_t period_bytes);
    // Drops whatever is queued and closes. A sound server's stream that has
    // run down to a track's tail is held instead: the tail plays out, and the
    // next Open of the same device and format goes on in the same stream.
    void Close();
    bool IsOpen() const { return pcm_ != nullptr; }

    // Bytes the device takes now without blocking.
    size_t AvailableBytes();
    // Bytes written but not heard yet.
    size_t QueuedBytes();
    // Writes whole frames, as many as fit now; returns the bytes taken.
    // A paused device starts again.
    size_t Write(const void* data, size_t bytes);

    void Pause();
    void Resume();
    bool IsPaused() const { return paused_; }
    // Drops the queued sound; the next write starts afresh. A sound server's
    // stream down to a track's tail keeps it, so that the server's stream goes on.
    void Reset();
    // Plays out what is queued, waiting at most timeout_ms; true when done.
    bool Drain(uint32_t timeout_ms);

    // Linear gains 0..1 applied to what is written from now on.
    void SetGain(float left, float right);

    const PcmFormat& Format() const { return format_; }
    size_t BufferBytes() const { return buffer_bytes_; }
    const std::string& LastError() const { return error_; }

private:
    bool Fail(const std::string& what, int err);
    bool Recover(int err);
    bool AtTail();
    bool TakeHeld(const std::string& device, const PcmFormat& format, size_t buffer_bytes, size_t period_bytes);
    void Hold();

    snd_pcm_t* pcm_ = nullptr;
    std::string device_;
    size_t asked_buffer_ = 0;
    size_t asked_period_ = 0;
    PcmFormat format_;
    size_t buffer_bytes_ = 0;
    bool can_pause_ = false;
    bool paused_ = false;
    std::atomic<float> left_{1.0f};
    std::atomic<float> right_{1.0f};
    std::vector<uint8_t> scratch_;
    std::string error_;
};

}  // namespace platform
