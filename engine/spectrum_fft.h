// The 512-point FFT behind the spectrum display: 256 magnitudes from 512
// samples of one channel.
#pragma once

#include <cstdint>

namespace engine {

class spectrum_fft {
public:
    static constexpr int points = 512;
    static constexpr int bins = 256;

    spectrum_fft();
    // magnitudes[i] is the strength of bin i + 1 (i + 1) * rate / 512 Hz: the
    // integer square root of its power, shifted right by 8, at most 32767.
    void magnitudes(const int16_t* samples, int16_t* magnitudes) const;

private:
    uint16_t bit_reversed_[points];
    double cos_[points / 2];
    double sin_[points / 2];
};

}  // namespace engine
