/*
 * Gives the byte width of a sample and scales interleaved PCM in place, decoding each sample to a
 * signed value, multiplying it and writing it back in little-endian bytes.
 */
#include "platform/audio/pcm_format.h"

#include <cmath>

namespace platform {

uint32_t PcmFormat::BytesPerSample() const {
    switch (sample) {
        case SampleFormat::U8: return 1;
        case SampleFormat::S16LE: return 2;
        case SampleFormat::S24LE3: return 3;
    }
    return 2;
}

void ApplyGain(const PcmFormat& format, uint8_t* data, size_t bytes, float left, float right) {
    if (left >= 1.0f && right >= 1.0f) return;
    const uint32_t width = format.BytesPerSample();
    const uint32_t channels = format.channels ? format.channels : 1;
    // A trailing part of a sample is left as it is. Channels are counted from data, so it must
    // begin on a frame boundary.
    const size_t samples = bytes / width;
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t channel = static_cast<uint32_t>(i % channels);
        const float gain = (channels == 1 || channel % 2 == 0) ? left : right;
        uint8_t* p = data + i * width;
        switch (format.sample) {
            case SampleFormat::U8: {
                // Silence is 128 here, so the scaling works around it: 228 at gain 0.5 becomes 100
                // * 0.5 + 128 = 178.
                const float v = (static_cast<float>(p[0]) - 128.0f) * gain;
                p[0] = static_cast<uint8_t>(std::lround(v) + 128);
                break;
            }
            case SampleFormat::S16LE: {
                const int16_t s = static_cast<int16_t>(p[0] | (p[1] << 8));
                const int32_t v = static_cast<int32_t>(std::lround(s * gain));
                p[0] = static_cast<uint8_t>(v & 0xFF);
                p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
                break;
            }
            case SampleFormat::S24LE3: {
                int32_t s = p[0] | (p[1] << 8) | (p[2] << 16);
                // Carries bit 23 up as the sign: 0xFFFFFF becomes -1.
                if (s & 0x800000) s -= 0x1000000;
                // A 24-bit sample times a float gain fits a double exactly, so the only rounding
                // is lround's.
                const int32_t v = static_cast<int32_t>(std::lround(s * static_cast<double>(gain)));
                p[0] = static_cast<uint8_t>(v & 0xFF);
                p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
                p[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
                break;
            }
        }
    }
}

}  // namespace platform
