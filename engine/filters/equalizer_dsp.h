// The 10-band graphic equalizer's signal processing: band-pass IIR sections
// run twice per sample, a preamplifier and per-band gains, for two channels.
#pragma once

#include <cstdint>

namespace engine {

class equalizer_dsp {
public:
    static constexpr int bands = 10;
    static constexpr int channels = 2;

    equalizer_dsp();

    // Gains in dB, applied by the next process call.
    void set_preamp(float db);
    void set_band(int band, int channel, float db);

    // Filters `bytes` of interleaved signed 16-bit samples from in to out
    // (which may be the same). Channels beyond the first two pass unchanged.
    // Returns the byte count.
    int process(const int16_t* in, int16_t* out, int bytes, int rate, int channel_count);

private:
    void choose_table(int rate);

    const float (*table_)[3];  // per band: beta, alpha, gamma
    int rate_ = 44100;
    float preamp_[channels];
    float factor_[bands][channels];
    float x1_[bands][channels][3] = {};
    float y1_[bands][channels][3] = {};
    float x2_[bands][channels][3] = {};
    float y2_[bands][channels][3] = {};
    int i_ = 0, j_ = 2, k_ = 1;
};

}  // namespace engine
