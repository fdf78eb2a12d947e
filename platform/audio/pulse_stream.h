// One PulseAudio playback stream on its own threaded main loop: room, queued
// sound, write, cork (pause), uncork, flush, drain and the stream's volume.
// The DirectSound-style output stands on it. Every call is bounded in time:
// a missing or silent server makes Open fail instead of hanging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio/pcm_format.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace platform {

class PulseStream {
public:
    PulseStream() = default;
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects to the server (PULSE_SERVER or the user's default; never
    // spawns one) and opens a stream of `format` on the default sink that
    // holds `buffer_bytes` ahead. The stream starts paused and plays from
    // the first write. false, with the reason in LastError(), on failure.
    bool Open(const PcmFormat& format, size_t buffer_bytes, const std::string& stream_name);
    // Drops whatever is queued and disconnects. A stream that has run down
    // to a track's tail is held instead: the tail plays out, and the next
    // Open of the same format goes on in the same stream.
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }
    // True once an open stream or its connection has failed (the server quit
    // or dropped it): nothing written will play, and no room ever comes.
    bool IsBroken();

    // Bytes the server takes now.
    size_t WritableBytes();
    // Seconds until the last byte written is heard.
    double LatencySeconds();
    // Writes whole frames, as many as fit now; returns the bytes taken.
    // A paused stream plays again.
    size_t Write(const void* data, size_t bytes);

    void Pause();
    void Resume();
    bool IsPaused() const { return corked_; }
    // Drops the queued sound and pauses until the next write. A stream down
    // to a track's tail keeps it playing.
    void Reset();
    // Plays out what is queued, waiting at most timeout_ms; true when done.
    bool Drain(uint32_t timeout_ms);

    // Linear amplitude gain 0..1 of the stream, effective at once.
    void SetGain(float gain);

    const PcmFormat& Format() const { return format_; }
    const std::string& LastError() const { return error_; }

private:
    bool Fail(const std::string& what);
    // Waits (main loop locked) until op is done or timeout_ms passed.
    bool Await(pa_operation* op, uint32_t timeout_ms);
    bool ConnectStream(const PcmFormat& format, size_t buffer_bytes, const std::string& stream_name,
                       uint32_t start);
    void Cork(bool cork);
    bool AtTail();
    bool TakeHeld(const PcmFormat& format, size_t buffer_bytes);
    void Hold();
    // The last reading less what has played since (nothing while corked).
    double LatencySince(uint32_t now) const;
    void ApplyGain();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    PcmFormat format_;
    size_t buffer_bytes_ = 0;
    bool corked_ = true;
    bool taken_over_ = false;  // a held stream, not yet written
    float gain_ = 1.0f;
    double last_latency_ = 0.0;
    uint32_t last_latency_tick_ = 0;  // when the server last gave it
    std::string error_;
};

}  // namespace platform
