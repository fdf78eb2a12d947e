/*
 * Plays PCM through an ALSA device while limiting how much sound is queued ahead. init opens the
 * device and fills format_, whose byte rate the delay and drain times are computed from. The
 * player asks get_space for room and hands data to play, which applies the queue limit again
 * itself. The volume is held as one packed word that survives closing, so init can apply it to
 * each newly opened device.
 */
#include "engine/outputs/wave_out.h"

#include <algorithm>
#include <cmath>

#include "engine/outputs/output_format.h"
#include "engine/registry.h"

namespace engine {

ORVO_REGISTER_COMPONENT(audio_out, wave_out);

namespace {
constexpr double volume_step = 655.35;  // one percent of a 16-bit volume word

// Clamping first keeps the product within 16 bits; the fraction is dropped, so 50 becomes 32767.
uint16_t volume_word(float volume) {
    return static_cast<uint16_t>(std::clamp(volume, 0.0f, 100.0f) * volume_step);
}
}  // namespace

wave_out::wave_out() : audio_out("wave_out") {}

wave_out::~wave_out() { pcm_.Close(); }

int wave_out::init(int rate, int channels, int format, int /*flags*/, const cancel_token& /*token*/) {
    format = detail::normalize_sample_format(format);
    platform::PcmFormat device_fmt;
    if (!detail::device_format(rate, channels, format, &device_fmt)) return 0;
    detail::fill_output_format(&format_, rate, channels, format);
    const std::string device = device_name().empty() ? "default" : device_name();
    // A device that will not take the format as it is gets it through ALSA's
    // converting layer; one that cannot play it even so is refused, never
    // played at another speed.
    if (!pcm_.Open(device, device_fmt, ahead_bytes, block_bytes) &&
        (device.rfind("plug", 0) == 0 || device == "default" ||
         !pcm_.Open("plug:" + device, device_fmt, ahead_bytes, block_bytes))) {
        return 0;
    }
    apply_volume();
    return 1;
}

void wave_out::uninit(bool immediate) {
    if (!pcm_.IsOpen()) return;
    if (!immediate && format_.bytes_per_sec > 0) {
        // Playing time still queued, in seconds: a full 73728 bytes at 176400 bytes per second is
        // about 0.418, so Drain is given 1417 milliseconds, one second of it margin.
        const double queued = static_cast<double>(pcm_.QueuedBytes()) / format_.bytes_per_sec;
        pcm_.Drain(static_cast<uint32_t>(queued * 1000) + 1000);
    }
    pcm_.Close();
}

void wave_out::reset() { pcm_.Reset(); }

int wave_out::get_space() {
    if (!pcm_.IsOpen()) return 0;
    const int queued = static_cast<int>(pcm_.QueuedBytes());
    const int room = static_cast<int>(pcm_.AvailableBytes());
    // The smaller of the queue allowance and the device's own room, and zero if more than
    // ahead_bytes is queued.
    return std::max(0, std::min(ahead_bytes - queued, room));
}

int wave_out::play(const void* data, int len, int /*flags*/) {
    if (!pcm_.IsOpen() || !data || len <= 0) return 0;
    // May accept only part of the data: with 70000 bytes queued, 8000 offered are cut to 3728. The
    // caller must go by the returned count and offer the rest again.
    const int take = std::min(len, std::max(0, ahead_bytes - static_cast<int>(pcm_.QueuedBytes())));
    if (take <= 0) return 0;
    return static_cast<int>(pcm_.Write(data, static_cast<size_t>(take)));
}

float wave_out::get_delay() {
    if (!pcm_.IsOpen() || format_.bytes_per_sec <= 0) return 0.0f;
    return static_cast<float>(format_.buffer_size + static_cast<double>(pcm_.QueuedBytes())) /
           static_cast<float>(format_.bytes_per_sec);
}

void wave_out::pause() { pcm_.Pause(); }

void wave_out::resume() { pcm_.Resume(); }

void wave_out::apply_volume() {
    const float left = static_cast<float>(volume_word_ & 0xFFFF) / 65535.0f;
    const float right = static_cast<float>(volume_word_ >> 16) / 65535.0f;
    pcm_.SetGain(left, right);
}

int wave_out::control(int cmd, void* arg) {
    float* pair = static_cast<float*>(arg);
    switch (cmd) {
        case aout_ctrl_get_volume:
            if (!pair) return aout_ctrl_unknown;
            // Reads back the stored word, so truncation shows: a volume set to 50 returns as about
            // 49.999.
            pair[0] = static_cast<float>((volume_word_ & 0xFFFF) / volume_step);
            pair[1] = static_cast<float>((volume_word_ >> 16) / volume_step);
            return 1;
        case aout_ctrl_set_volume:
            if (!pair) return aout_ctrl_unknown;
            // Widened before the shift, because a 16-bit value would be promoted to signed int and
            // could shift into its sign bit.
            volume_word_ = static_cast<uint32_t>(volume_word(pair[1])) << 16 | volume_word(pair[0]);
            apply_volume();
            return 1;
        default: return aout_ctrl_unknown;
    }
}

}  // namespace engine
