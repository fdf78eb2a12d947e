/*
 * Equalizes interleaved 16-bit PCM with a bank of second-order band filters per channel, run twice
 * over each sample. set_preamp and set_band turn decibel settings into linear factors, and
 * choose_table picks the coefficients for a sample rate. process scales a sample, sums the
 * weighted band outputs, feeds that sum through a second set of filters and clamps the result.
 * Both passes keep their last three inputs and outputs in small rings that share the indices i_,
 * j_ and k_.
 */
#include "engine/filters/equalizer_dsp.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Per band: beta, alpha, gamma.
constexpr float kTable11k[10][3] = {
    {0.98758525f, 0.0062073767f, 1.9872751f}, {0.97532463f, 0.01233769f, 1.9740916f},
    {0.95087487f, 0.024562573f, 1.9459268f},  {0.90416306f, 0.047918458f, 1.8848691f},
    {0.81751376f, 0.091243133f, 1.7442229f},  {0.66840529f, 0.16579735f, 1.404719f},
    {0.4485836f, 0.2757082f, 0.60517478f},    {0.31012672f, 0.34493664f, -0.18141013f},
    {0.24198119f, 0.3790094f, -0.80845088f},  {0.33453244f, 0.33273378f, -1.3344986f}};
// In these tables alpha is (1 - beta) / 2, here (1 - 0.99377322) / 2 = 0.00311339, and gamma stays
// below 1 + beta with beta below 1. That keeps the feedback decaying, so new coefficients must
// hold to it.
constexpr float kTable22k[10][3] = {
    {0.99377322f, 0.0031133816f, 1.9936955f}, {0.98758525f, 0.0062073767f, 1.9872751f},
    {0.97512811f, 0.01243594f, 1.9738753f},   {0.95087487f, 0.024562573f, 1.9459268f},
    {0.90416306f, 0.047918458f, 1.8848691f},  {0.81751376f, 0.091243133f, 1.7442229f},
    {0.66840529f, 0.16579735f, 1.404719f},    {0.4485836f, 0.2757082f, 0.60517478f},
    {0.24198119f, 0.3790094f, -0.80845088f},  {0.33453244f, 0.33273378f, -1.3344986f}};
constexpr float kTable44k[10][3] = {
    {0.99397349f, 0.0030132525f, 1.9939007f}, {0.98301905f, 0.0084904656f, 1.9824374f},
    {0.96925151f, 0.015374247f, 1.9673311f},  {0.94134331f, 0.029328348f, 1.9342542f},
    {0.90416306f, 0.047918458f, 1.8848691f},  {0.73918402f, 0.13040799f, 1.5827185f},
    {0.54688948f, 0.22655527f, 1.0152665f},   {0.31012672f, 0.34493664f, -0.18141013f},
    {0.26712322f, 0.36643839f, -0.52115142f}, {0.24198119f, 0.3790094f, -0.80845088f}};
constexpr float kTable48k[10][3] = {
    {0.99446177f, 0.0027691051f, 1.9944003f}, {0.98438793f, 0.0078060292f, 1.9838966f},
    {0.97171414f, 0.014142933f, 1.970091f},   {0.94597793f, 0.027011031f, 1.9399792f},
    {0.91159451f, 0.044202738f, 1.8952405f},  {0.75755316f, 0.12122341f, 1.6237674f},
    {0.57422405f, 0.21288799f, 1.1131445f},   {0.33730698f, 0.33134651f, 8.1883734e-17f},
    {0.28947321f, 0.35526338f, -0.33374023f}, {0.2562008f, 0.3718996f, -0.6281004f}};

}  // namespace

equalizer_dsp::equalizer_dsp() {
    table_ = kTable44k;
    set_preamp(0.0f);
    for (int b = 0; b < bands; ++b)
        for (int c = 0; c < channels; ++c) set_band(b, c, 0.0f);
}

void equalizer_dsp::set_preamp(float db) {
    // The factor doubles every 10 units: 0 gives about 1, 10 about 2 and -10 about 0.5.
    const float f = static_cast<float>(0.99999946 * std::exp(0.069314741 * db) + 3.7119446e-7);
    for (int c = 0; c < channels; ++c) preamp_[c] = f;
}

void equalizer_dsp::set_band(int band, int channel, float db) {
    if (band < 0 || band >= bands || channel < 0 || channel >= channels) return;
    // Here 20 dB is a factor of ten: 0 dB gives 0.4287 and 20 dB gives 4.287. The histories are
    // untouched, so a new gain applies from the next sample.
    factor_[band][channel] = static_cast<float>(0.42874351 * std::exp(0.115129255 * db));
}

void equalizer_dsp::choose_table(int rate) {
    table_ = rate == 11025 ? kTable11k : rate == 22050 ? kTable22k : rate == 48000 ? kTable48k : kTable44k;
    // The actual rate is kept, also for rates served by the 44.1 kHz table,
    // so that the histories are cleared only when the rate really changes.
    rate_ = rate;
    // Old inputs and outputs were made with another rate's coefficients and would ring on through
    // the feedback.
    std::memset(x1_, 0, sizeof(x1_));
    std::memset(y1_, 0, sizeof(y1_));
    std::memset(x2_, 0, sizeof(x2_));
    std::memset(y2_, 0, sizeof(y2_));
}

int equalizer_dsp::process(const int16_t* in, int16_t* out, int bytes, int rate, int channel_count) {
    if (channel_count <= 0) return bytes;
    if (rate != rate_) choose_table(rate);
    const int frames = bytes / 2 / channel_count;
    const int filtered = channel_count < channels ? channel_count : channels;
    for (int f = 0; f < frames; ++f) {
        const int16_t* src = in + f * channel_count;
        int16_t* dst = out + f * channel_count;
        for (int c = 0; c < filtered; ++c) {
            const float pcm = src[c] * preamp_[c];
            float sum = 0.0f;
            for (int b = 0; b < bands; ++b) {
                const float beta = table_[b][0], alpha = table_[b][1], gamma = table_[b][2];
                float* x = x1_[b][c];
                float* y = y1_[b][c];
                x[i_] = pcm;
                // i_ is the current sample, j_ the one before and k_ the one before that. A
                // constant input cancels in x[i_] - x[k_], so a band passes no steady offset.
                y[i_] = alpha * (x[i_] - x[k_]) + gamma * y[j_] - beta * y[k_];
                sum += y[i_] * factor_[b][c];
            }
            // Extra filtering: a second pass over the first pass's sum.
            for (int b = 0; b < bands; ++b) {
                const float beta = table_[b][0], alpha = table_[b][1], gamma = table_[b][2];
                float* x = x2_[b][c];
                float* y = y2_[b][c];
                // The first pass gives every band the same pcm, but here sum grows inside the
                // loop, so each band also hears the bands before it and their order matters.
                x[i_] = sum;
                y[i_] = alpha * (x[i_] - x[k_]) + gamma * y[j_] - beta * y[k_];
                sum += y[i_] * factor_[b][c];
            }
            const long v = std::lround(sum);
            dst[c] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        // Channels beyond the filtered ones are copied without preamp or bands.
        for (int c = filtered; c < channel_count; ++c) dst[c] = src[c];
        // The indices advance once per frame, after every channel and band has used them. They
        // must be a permutation of 0, 1 and 2, so exactly one reaches 3 and wraps: 2, 1, 0 becomes
        // 0, 2, 1, which makes the slot just written the previous sample and frees the oldest for
        // the next.
        ++i_;
        ++j_;
        ++k_;
        if (i_ == 3) i_ = 0;
        else if (j_ == 3) j_ = 0;
        else k_ = 0;
    }
    return bytes;
}

}  // namespace engine
