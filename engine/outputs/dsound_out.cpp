#include "engine/outputs/dsound_out.h"

#include <algorithm>
#include <cmath>

#include "engine/outputs/output_format.h"
#include "engine/registry.h"

namespace engine {

ORVO_REGISTER_COMPONENT(audio_out, dsound_out);

namespace {
constexpr long attenuation_min = -10000;  // hundredths of a decibel: silence

// Linear amplitude of an attenuation in hundredths of a decibel.
float gain_of(long attenuation) {
    return attenuation <= attenuation_min ? 0.0f : static_cast<float>(std::pow(10.0, attenuation / 2000.0));
}
}  // namespace

dsound_out::dsound_out() : audio_out("direct_sound") {}

dsound_out::~dsound_out() { stream_.Close(); }

long dsound_out::volume_to_attenuation(float volume) {
    if (!(volume > 0.0f)) return attenuation_min;
    const double a = 5000.0 * std::log10(std::min(volume, 100.0f)) - 10000.0;
    return std::clamp(static_cast<long>(a), attenuation_min, 0L);
}

float dsound_out::attenuation_to_volume(long attenuation) {
    return static_cast<float>(std::pow(10.0, (attenuation + 10000.0) / 5000.0));
}

int dsound_out::init(int rate, int channels, int format, int /*flags*/, const cancel_token& /*token*/) {
    format = detail::normalize_sample_format(format);
    platform::PcmFormat device_fmt;
    if (!detail::device_format(rate, channels, format, &device_fmt)) return 0;
    detail::fill_output_format(&format_, rate, channels, format);
    // One second of sound, sized anew for every format: the object serves
    // one file after another.
    format_.buffer_size = format_.bytes_per_sec;
    block_align_ = static_cast<int>(device_fmt.FrameBytes());
    stream_.SetGain(gain_of(attenuation_));
    return stream_.Open(device_fmt, static_cast<size_t>(format_.buffer_size), "orvo") ? 1 : 0;
}

void dsound_out::uninit(bool immediate) {
    if (!stream_.IsOpen()) return;
    if (!immediate) stream_.Drain(static_cast<uint32_t>(stream_.LatencySeconds() * 1000) + 1000);
    stream_.Close();
}

void dsound_out::reset() { stream_.Reset(); }

int dsound_out::get_space() {
    const int free = static_cast<int>(stream_.WritableBytes());
    // A frame is kept back, as the play cursor's own block is never free.
    return free < block_align_ ? 0 : free - block_align_;
}

int dsound_out::play(const void* data, int len, int /*flags*/) {
    if (!data || len <= 0) return 0;
    return static_cast<int>(stream_.Write(data, static_cast<size_t>(len)));
}

float dsound_out::get_delay() { return static_cast<float>(stream_.LatencySeconds()); }

void dsound_out::pause() { stream_.Pause(); }

void dsound_out::resume() { stream_.Resume(); }

bool dsound_out::lost() { return stream_.IsBroken(); }

int dsound_out::control(int cmd, void* arg) {
    float* pair = static_cast<float*>(arg);
    switch (cmd) {
        case aout_ctrl_get_volume:
            if (!pair) return aout_ctrl_unknown;
            pair[0] = pair[1] = attenuation_to_volume(attenuation_);
            return 1;
        case aout_ctrl_set_volume:
            if (!pair) return aout_ctrl_unknown;
            // One volume for the whole stream, taken from the right channel.
            attenuation_ = volume_to_attenuation(pair[1]);
            stream_.SetGain(gain_of(attenuation_));
            return 1;
        default: return aout_ctrl_unknown;
    }
}

}  // namespace engine
