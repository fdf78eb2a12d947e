#include "platform/audio/pulse_stream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <mutex>

#include "platform/audio/lingering_close.h"
#include "platform/tick.h"

namespace platform {
namespace {

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kOperationTimeoutMs = 2000;

// Holds the main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

pa_sample_format_t PulseFormat(SampleFormat f) {
    switch (f) {
        case SampleFormat::U8: return PA_SAMPLE_U8;
        case SampleFormat::S16LE: return PA_SAMPLE_S16LE;
        case SampleFormat::S24LE3: return PA_SAMPLE_S24LE;
    }
    return PA_SAMPLE_S16LE;
}

// Disconnects under the loop's lock, as every other call is made (a
// lingering close runs on a thread of its own), then stops the loop and lets
// go of what is left once no loop thread can touch it.
void Disconnect(pa_threaded_mainloop* loop, pa_context* context, pa_stream* stream) {
    {
        LoopLock lock(loop);
        if (stream) pa_stream_disconnect(stream);
        if (context) pa_context_disconnect(context);
    }
    pa_threaded_mainloop_stop(loop);
    if (stream) pa_stream_unref(stream);
    if (context) pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
}

void Forget(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

// A track ends with a tenth of a second left to play; a stream with no more
// than this left has run down to its tail.
constexpr double kTailSeconds = 0.15;
// A held stream with less than this left may run dry before the next
// track's first write reaches it.
constexpr double kGoOnSeconds = 0.03;

// Corking or flushing a stream makes the server take back what its sink has
// mixed ahead, and a sink that cannot (one being recorded) loses the end of
// the ended track and the start of the next. A stream down to its tail is
// therefore never stopped: it is held, playing, and the next track of its
// format goes on in it.
struct HeldStream {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    PcmFormat format;
    size_t buffer_bytes = 0;
    uint64_t serial = 0;
    uint64_t close_wait = 0;  // its close, waiting
};

// Both never destroyed, so that a close late in the exit finds them.
std::mutex& HeldLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

HeldStream& Held() {
    static auto* held = new HeldStream;
    return *held;
}

// Seconds until the last byte written is heard; negative without a reading.
double SecondsLeft(pa_threaded_mainloop* loop, pa_stream* stream) {
    LoopLock lock(loop);
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream, &usec, &negative) != 0) return -1.0;
    return negative ? 0.0 : usec / 1e6;
}

// A held tail is heard to its end before its stream goes.
void PlayOutAndDisconnect(pa_threaded_mainloop* loop, pa_context* context, pa_stream* stream) {
    constexpr uint32_t kPlayOutLimitMs = 1000;  // a stalled server holds no one for long
    constexpr uint32_t kSinkSlackMs = 20;        // the server's reading runs a little ahead
    const uint32_t start = GetTickCount();
    for (;;) {
        const double left = SecondsLeft(loop, stream);
        if (left >= 0.0 && left < 0.001) break;
        if (TickDiff(GetTickCount(), start) >= kPlayOutLimitMs) break;
        Sleep(5);
    }
    Sleep(kSinkSlackMs);
    Disconnect(loop, context, stream);
}

bool SameFormat(const PcmFormat& a, const PcmFormat& b) {
    return a.rate == b.rate && a.channels == b.channels && a.sample == b.sample;
}

}  // namespace

PulseStream::~PulseStream() { Close(); }

bool PulseStream::Fail(const std::string& what) {
    error_ = what;
    if (context_) error_ += std::string(": ") + pa_strerror(pa_context_errno(context_));
    Close();
    return false;
}

bool PulseStream::Await(pa_operation* op, uint32_t timeout_ms) {
    if (!op) return false;
    const uint32_t start = GetTickCount();
    bool done = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (TickDiff(GetTickCount(), start) >= timeout_ms) {
            pa_operation_cancel(op);
            done = false;
            break;
        }
        // The main loop thread needs the lock to make progress.
        pa_threaded_mainloop_unlock(loop_);
        Sleep(1);
        pa_threaded_mainloop_lock(loop_);
    }
    pa_operation_unref(op);
    return done;
}

bool PulseStream::ConnectStream(const PcmFormat& format, size_t buffer_bytes, const std::string& stream_name,
                                uint32_t start) {
    pa_sample_spec spec{};
    spec.format = PulseFormat(format.sample);
    spec.rate = format.rate;
    spec.channels = static_cast<uint8_t>(format.channels);
    if (!pa_sample_spec_valid(&spec)) {
        error_ = "the sound server takes no such format";
        return false;
    }
    // Channels come in the wave order (FL FR FC LFE BL BR ...).
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(buffer_bytes);
    // Play from the first byte written, as a looping sound buffer does.
    attr.prebuf = 0;
    // The server renders tlength - 2 * minreq ahead on its own. Requests of
    // nearly half the buffer keep that part small (40 ms), so that the buffer
    // we fill is the one that counts, as with a hardware buffer, and the
    // stream is written, and the server woken, a few times a second rather
    // than forty. Pause, seek and stop do not wait for a request: they cork
    // or flush at once.
    const size_t frame = format.FrameBytes();
    const size_t server_part = format.BytesPerSecond() / 25;
    const size_t request = buffer_bytes > server_part + 2 * frame ? (buffer_bytes - server_part) / 2 : frame;
    attr.minreq = static_cast<uint32_t>(request / frame * frame);
    attr.fragsize = static_cast<uint32_t>(-1);

    LoopLock lock(loop_);
    stream_ = pa_stream_new(context_, stream_name.c_str(), &spec, &map);
    if (!stream_) {
        error_ = std::string("cannot create a sound stream: ") + pa_strerror(pa_context_errno(context_));
        return false;
    }
    pa_cvolume volume;
    pa_cvolume_set(&volume, spec.channels, gain_ <= 0.0f ? PA_VOLUME_MUTED : pa_sw_volume_from_linear(gain_));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &volume, nullptr) < 0) {
        error_ = std::string("cannot open a sound stream: ") + pa_strerror(pa_context_errno(context_));
        return false;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state) || TickDiff(GetTickCount(), start) >= kConnectTimeoutMs) {
            error_ = std::string("cannot open a sound stream: ") + pa_strerror(pa_context_errno(context_));
            return false;
        }
        pa_threaded_mainloop_unlock(loop_);
        Sleep(2);
        pa_threaded_mainloop_lock(loop_);
    }
    return true;
}

bool PulseStream::Open(const PcmFormat& format, size_t buffer_bytes, const std::string& stream_name) {
    Close();
    error_.clear();
    format_ = format;
    buffer_bytes_ = buffer_bytes;
    if (TakeHeld(format, buffer_bytes)) return true;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return Fail("cannot create the sound main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "orvo");
    if (!context_) return Fail("cannot create a sound context");
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Fail("cannot reach the sound server");
    pa_threaded_mainloop_set_name(loop_, "pulse-loop");
    if (pa_threaded_mainloop_start(loop_) < 0) return Fail("cannot start the sound main loop");

    const uint32_t start = GetTickCount();
    {
        LoopLock lock(loop_);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || TickDiff(GetTickCount(), start) >= kConnectTimeoutMs) {
                error_ = std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context_));
                break;
            }
            pa_threaded_mainloop_unlock(loop_);
            Sleep(2);
            pa_threaded_mainloop_lock(loop_);
        }
    }
    if (!error_.empty()) {
        const std::string reason = error_;
        Close();
        error_ = reason;
        return false;
    }

    if (!ConnectStream(format, buffer_bytes, stream_name, start)) {
        const std::string reason = error_;
        Close();
        error_ = reason;
        return false;
    }
    corked_ = true;
    last_latency_ = 0.0;
    last_latency_tick_ = GetTickCount();
    error_.clear();
    return true;
}

bool PulseStream::AtTail() {
    if (!stream_ || corked_) return false;
    {
        LoopLock lock(loop_);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return false;
    }
    return LatencySeconds() <= kTailSeconds;
}

bool PulseStream::TakeHeld(const PcmFormat& format, size_t buffer_bytes) {
    HeldStream held;
    {
        std::lock_guard<std::mutex> hold(HeldLock());
        held = Held();
        Held() = HeldStream{nullptr, nullptr, nullptr, {}, 0, held.serial, 0};
    }
    if (!held.stream) return false;
    KeepOpen(held.close_wait);
    const bool good = [&] {
        LoopLock lock(held.loop);
        return PA_CONTEXT_IS_GOOD(pa_context_get_state(held.context)) &&
               pa_stream_get_state(held.stream) == PA_STREAM_READY;
    }();
    if (!good) {
        Disconnect(held.loop, held.context, held.stream);
        return false;
    }
    if (!SameFormat(held.format, format) || held.buffer_bytes != buffer_bytes) {
        // Another format needs a stream of its own, which starts once the
        // held tail has been heard.
        PlayOutAndDisconnect(held.loop, held.context, held.stream);
        return false;
    }
    if (SecondsLeft(held.loop, held.stream) < kGoOnSeconds) {
        // As good as dry: a new stream starts, and this one stays on the
        // sink until it plays, as a stopped one does.
        CloseLater([held] { Disconnect(held.loop, held.context, held.stream); });
        return false;
    }
    loop_ = held.loop;
    context_ = held.context;
    stream_ = held.stream;
    corked_ = false;
    taken_over_ = true;
    last_latency_ = 0.0;
    last_latency_tick_ = GetTickCount();
    LoopLock lock(loop_);
    ApplyGain();
    return true;
}

void PulseStream::Hold() {
    HeldStream previous;
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> hold(HeldLock());
        previous = Held();
        serial = previous.serial + 1;
        Held() = HeldStream{loop_, context_, stream_, format_, buffer_bytes_, serial, 0};
    }
    if (previous.stream) {
        KeepOpen(previous.close_wait);
        PlayOutAndDisconnect(previous.loop, previous.context, previous.stream);
    }
    // Unless a track takes it over, it goes once its tail has played and a
    // moment has passed, when another stream starts, or at exit.
    const uint64_t wait = CloseLater([serial] {
        HeldStream taken;
        {
            std::lock_guard<std::mutex> hold(HeldLock());
            if (Held().serial != serial || !Held().stream) return;
            taken = Held();
            Held().stream = nullptr;
        }
        PlayOutAndDisconnect(taken.loop, taken.context, taken.stream);
    });
    std::lock_guard<std::mutex> hold(HeldLock());
    if (Held().serial == serial) Held().close_wait = wait;
}

void PulseStream::Close() {
    if (!loop_) return;
    if (AtTail()) {
        Hold();
        loop_ = nullptr;
        context_ = nullptr;
        stream_ = nullptr;
        corked_ = true;
        return;
    }
    bool linger = false;
    if (stream_) {
        LoopLock lock(loop_);
        linger = pa_stream_get_state(stream_) == PA_STREAM_READY;
        if (linger) {
            // Silent at once, but still on the sink until the next track plays.
            Forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
            Forget(pa_stream_flush(stream_, nullptr, nullptr));
        }
    }
    if (linger)
        CloseLater([loop = loop_, context = context_, stream = stream_] { Disconnect(loop, context, stream); });
    else
        Disconnect(loop_, context_, stream_);
    loop_ = nullptr;
    context_ = nullptr;
    stream_ = nullptr;
    corked_ = true;
}

bool PulseStream::IsBroken() {
    if (!stream_) return false;
    LoopLock lock(loop_);
    return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

size_t PulseStream::WritableBytes() {
    if (!stream_) return 0;
    LoopLock lock(loop_);
    const size_t n = pa_stream_writable_size(stream_);
    return n == static_cast<size_t>(-1) ? 0 : n;
}

double PulseStream::LatencySeconds() {
    if (!stream_) return 0.0;
    LoopLock lock(loop_);
    pa_usec_t usec = 0;
    int negative = 0;
    const uint32_t now = GetTickCount();
    if (pa_stream_get_latency(stream_, &usec, &negative) == 0) {
        last_latency_ = negative ? 0.0 : usec / 1e6;
        last_latency_tick_ = now;
        return last_latency_;
    }
    // No reading until the server's next timing update: the sound goes on
    // playing meanwhile, and a figure that stood still would hold the end
    // of a track until the drain gave up on it.
    return LatencySince(now);
}

double PulseStream::LatencySince(uint32_t now) const {
    if (corked_) return last_latency_;
    return std::max(0.0, last_latency_ - TickDiff(now, last_latency_tick_) / 1000.0);
}

size_t PulseStream::Write(const void* data, size_t bytes) {
    if (!stream_) return 0;
    LoopLock lock(loop_);
    if (taken_over_) {
        taken_over_ = false;
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &usec, &negative) == 0 && (negative || usec < 1000)) {
            // The taken stream ran dry before this track's first write: the
            // server has read on past its end, and would drop what is
            // written there. Its queue starts anew.
            Await(pa_stream_flush(stream_, nullptr, nullptr), kOperationTimeoutMs);
        }
    }
    size_t room = pa_stream_writable_size(stream_);
    if (room == static_cast<size_t>(-1)) return 0;
    const size_t frame = format_.FrameBytes();
    const size_t n = std::min(room, bytes) / frame * frame;
    if (n > 0 && pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return 0;
    // Offered sound plays, even when the buffer is too full to take more.
    if (bytes >= frame && corked_) Cork(false);
    return n;
}

void PulseStream::Cork(bool cork) {
    // The last reading runs down only while the stream plays.
    const uint32_t now = GetTickCount();
    last_latency_ = LatencySince(now);
    last_latency_tick_ = now;
    corked_ = cork;
    Await(pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr), kOperationTimeoutMs);
    if (!cork) CloseLingering();
}

void PulseStream::Pause() {
    if (!stream_) return;
    LoopLock lock(loop_);
    if (!corked_) Cork(true);
}

void PulseStream::Resume() {
    if (!stream_) return;
    LoopLock lock(loop_);
    if (corked_) Cork(false);
}

void PulseStream::Reset() {
    if (!stream_) return;
    // A track's end: its tail is heard, and the next track follows in the
    // same stream.
    if (AtTail()) return;
    LoopLock lock(loop_);
    if (!corked_) Cork(true);
    Await(pa_stream_flush(stream_, nullptr, nullptr), kOperationTimeoutMs);
    last_latency_ = 0.0;
    last_latency_tick_ = GetTickCount();
}

bool PulseStream::Drain(uint32_t timeout_ms) {
    if (!stream_) return true;
    Resume();
    // Watching the latency run out ends with the sound; the server's own
    // drain would also wait for data the stream never sent.
    const uint32_t start = GetTickCount();
    while (LatencySeconds() > 0.002) {
        if (TickDiff(GetTickCount(), start) >= timeout_ms) return false;
        Sleep(10);
    }
    return true;
}

void PulseStream::ApplyGain() {
    pa_cvolume volume;
    pa_cvolume_set(&volume, static_cast<unsigned>(format_.channels),
                   gain_ <= 0.0f ? PA_VOLUME_MUTED : pa_sw_volume_from_linear(gain_));
    pa_operation* op = pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume, nullptr,
                                                        nullptr);
    if (op) pa_operation_unref(op);
}

void PulseStream::SetGain(float gain) {
    gain_ = std::clamp(gain, 0.0f, 1.0f);
    if (!stream_) return;
    LoopLock lock(loop_);
    ApplyGain();
}

}  // namespace platform
