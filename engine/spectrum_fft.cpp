/*
 * Computes a forward radix-2 FFT of 512 real samples and reduces it to 256 magnitudes. The
 * constructor builds the bit-reversal and sine tables once; magnitudes only reads them and works
 * in local arrays, so one object can serve several channels.
 */
#include "engine/spectrum_fft.h"

#include <cmath>

namespace engine {

spectrum_fft::spectrum_fft() {
    for (int i = 0; i < points; ++i) {
        int r = 0;
        // Mirrors the nine index bits: 1 becomes 256 and 3 becomes 384. Loading samples in this
        // order lets the butterflies work in place.
        for (int b = 0; b < 9; ++b) r |= ((i >> b) & 1) << (8 - b);
        bit_reversed_[i] = static_cast<uint16_t>(r);
    }
    for (int i = 0; i < points / 2; ++i) {
        cos_[i] = std::cos(2.0 * M_PI * i / points);
        sin_[i] = std::sin(2.0 * M_PI * i / points);
    }
}

void spectrum_fft::magnitudes(const int16_t* samples, int16_t* out) const {
    double re[points];
    double im[points];
    for (int i = 0; i < points; ++i) {
        re[i] = samples[bit_reversed_[i]];
        im[i] = 0.0;
    }
    // Nine radix-2 butterfly stages.
    for (int size = 2; size <= points; size *= 2) {
        const int half = size / 2;
        // The tables cover the largest stage, so smaller stages stride through them: size 8 gives
        // step 64, and k = 1 uses an eighth of a turn.
        const int step = points / size;
        for (int start = 0; start < points; start += size) {
            for (int k = 0; k < half; ++k) {
                const double wr = cos_[k * step];
                const double wi = -sin_[k * step];
                const int a = start + k;
                const int b = a + half;
                const double tr = wr * re[b] - wi * im[b];
                const double ti = wr * im[b] + wi * re[b];
                // Element b is written first because it needs the old value of a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
    for (int i = 0; i < bins; ++i) {
        // Bin 0, the constant offset, is left out. A sine of amplitude 1000 centred on a bin has
        // magnitude 1000 * 256, so the shift by 8 brings it back to about 1000.
        const int bin = i + 1;
        double power = re[bin] * re[bin] + im[bin] * im[bin];
        if (bin == points / 2) power *= 0.25;  // the Nyquist bin is counted once
        const int64_t m = static_cast<int64_t>(std::sqrt(power)) >> 8;
        // A full-scale square wave would not fit the 16-bit value.
        out[i] = static_cast<int16_t>(m > 32767 ? 32767 : m);
    }
}

}  // namespace engine
