// The PCM layout both sound devices are opened with, and the software steps
// they share: per-channel gain and the byte sizes of a frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class SampleFormat { U8, S16LE, S24LE3 };

struct PcmFormat {
    uint32_t rate = 44100;
    uint32_t channels = 2;
    SampleFormat sample = SampleFormat::S16LE;

    uint32_t BytesPerSample() const;
    uint32_t FrameBytes() const { return BytesPerSample() * channels; }
    uint32_t BytesPerSecond() const { return FrameBytes() * rate; }
};

// Scales interleaved samples in place: channel 0 (and every even channel) by
// `left`, channel 1 (and every odd channel) by `right`; mono takes `left`.
// Gains are linear amplitude factors from 0 to 1.
void ApplyGain(const PcmFormat& format, uint8_t* data, size_t bytes, float left, float right);

}  // namespace platform
