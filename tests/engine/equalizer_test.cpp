// The equalizer filter: its band controls, its instances, and what it does to
// decoded sound, through the engine's parser, decoder and filter chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio_decoder.h"
#include "engine/registry.h"
#include "engine/filter.h"
#include "engine/filters/equalizer_dsp.h"
#include "engine/filters/filter_eq.h"
#include "tests/support/test_support.h"
#include "tools/engine_file.h"

namespace {

int SetBand(engine::filter& eq, int channel, int band, float db) {
    engine::eq_band_value v{band, db};
    engine::eq_band_arg arg{channel, &v};
    return eq.control(engine::filter_ctrl_eq_set_band, &arg);
}

float GetBand(engine::filter& eq, int channel, int band) {
    engine::eq_band_value v{band, -99.0f};
    engine::eq_band_arg arg{channel, &v};
    eq.control(engine::filter_ctrl_eq_get_band, &arg);
    return v.gain;
}

TEST(Equalizer, BandControlsClampAndRefuseUnknownBands) {
    engine::filter_eq eq;
    ASSERT_EQ(eq.open(), 1);
    EXPECT_STREQ(eq.name(), "equalizer");
    EXPECT_EQ(SetBand(eq, 0, 3, 20.0f), 1);
    EXPECT_EQ(GetBand(eq, 0, 3), 12.0f);
    EXPECT_EQ(GetBand(eq, 1, 3), 0.0f);
    EXPECT_EQ(SetBand(eq, 1, 9, -30.0f), 1);
    EXPECT_EQ(GetBand(eq, 1, 9), -12.0f);
    EXPECT_EQ(SetBand(eq, 0, -1, 5.5f), 1);
    EXPECT_EQ(GetBand(eq, 1, -1), 5.5f);  // one preamplifier for both channels
    EXPECT_EQ(SetBand(eq, 0, 10, 3.0f), 0);
    EXPECT_EQ(SetBand(eq, 0, -2, 3.0f), 0);
    EXPECT_EQ(eq.control(engine::filter_ctrl_set_format, nullptr), 1);
    EXPECT_EQ(eq.control(0x20000300, nullptr), 0);
    EXPECT_EQ(eq.control(0x12345, nullptr), -1);
    // Each open starts flat again.
    eq.close();
    ASSERT_EQ(eq.open(), 1);
    EXPECT_EQ(GetBand(eq, 0, 3), 0.0f);
    EXPECT_EQ(GetBand(eq, 0, -1), 0.0f);
    eq.close();
}

TEST(Equalizer, HasTwoInstancesAtMost) {
    engine::filter_eq a, b, c;
    EXPECT_EQ(a.open(), 1);
    EXPECT_EQ(b.open(), 1);
    EXPECT_EQ(c.open(), 0);
    a.close();
    EXPECT_EQ(c.open(), 1);
}

// Filters a generated 16-bit sine through a fresh DSP in blocks of `block` frames.
std::vector<int16_t> Filter(int rate, int channels, int block, size_t frames, int band = -2, float db = 0) {
    engine::equalizer_dsp dsp;
    if (band >= 0)
        for (int c = 0; c < 2; ++c) dsp.set_band(band, c, db);
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate) + 100 * c);
    for (size_t at = 0; at < frames; at += static_cast<size_t>(block)) {
        const size_t n = std::min(static_cast<size_t>(block), frames - at);
        int16_t* p = pcm.data() + at * static_cast<size_t>(channels);
        dsp.process(p, p, static_cast<int>(n * static_cast<size_t>(channels) * 2), rate, channels);
    }
    return pcm;
}

TEST(Equalizer, KeepsItsStateAcrossBuffersAtEveryRate) {
    // Rates without a table of their own (32 kHz) must not restart the
    // filters on every buffer: blocks of any size give the same result.
    for (int rate : {32000, 44100, 11025}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(Filter(rate, 2, 1152, 20000), Filter(rate, 2, 20000, 20000));
    }
}

TEST(Equalizer, PassesChannelsBeyondTheSecondAndHandlesLongRecords) {
    const std::vector<int16_t> six = Filter(44100, 6, 100000, 40000);
    const std::vector<int16_t> two = Filter(44100, 2, 100000, 40000);
    for (size_t i = 0; i < 40000; ++i) {
        ASSERT_EQ(six[i * 6], two[i * 2]);
        ASSERT_EQ(six[i * 6 + 1], two[i * 2 + 1]);
        for (int c = 2; c < 6; ++c)
            ASSERT_EQ(six[i * 6 + static_cast<size_t>(c)],
                      static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100) +
                                           100 * c));
    }
    // A record longer than the filter's work buffer goes through whole.
    engine::filter_eq eq;
    ASSERT_EQ(eq.open(), 1);
    std::vector<int16_t> big(6 * 40000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int16_t>(i % 1000);
    engine::audio_data record{big.data(), static_cast<int>(big.size() * 2), 44100, 6, engine::sample_format_s16le, 2};
    EXPECT_EQ(eq.process(&record), &record);
    EXPECT_EQ(record.len, static_cast<int>(big.size() * 2));
    EXPECT_EQ(big.back(), static_cast<int16_t>((big.size() - 1) % 1000));  // channel 6 passes unchanged
    eq.close();
}

// Level in dB of decoded sound through the decoder the engine chooses and the
// chain, with one band raised by `db` (none when band < 0).
double DecodedLevel(const char* file, int band, float db) {
    tools::engine_file f(orvo_test::MediaPath(file));
    EXPECT_EQ(f.error(), "");
    if (!f.error().empty()) return 0;
    engine::audio_header* sh = f.header();
    engine::audio_decoder* dec = engine::choose_decoder(sh, engine::cancel_token());
    EXPECT_NE(dec, nullptr);
    if (!dec) return 0;
    engine::filter_chain& chain = engine::filter_chain::instance();
    chain.init(sh, sh->sample_rate, sh->channels, sh->sample_format, sh->sample_rate, sh->channels,
               sh->sample_format, 0, 0);
    engine::filter* eq = chain.add("equalizer");
    EXPECT_NE(eq, nullptr);
    // The tones are at -6 dBFS: the preamplifier keeps a raised band from
    // clipping. Both channels: a decoder may give a mono stream as two.
    for (int channel = 0; eq && channel < 2; ++channel) {
        SetBand(*eq, channel, -1, -12.0f);
        if (band >= 0) SetBand(*eq, channel, band, db);
    }
    std::vector<int16_t> pcm;
    std::vector<uint8_t> buf(static_cast<size_t>(sh->out_size > 0 ? sh->out_size : 192000));
    const int max = static_cast<int>(buf.size());
    for (int idle = 0; !sh->ds->eof && idle < 64;) {
        const int got = dec->decode(buf.data(), max / 2, max);
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        if (got > 0) pcm.insert(pcm.end(), s, s + got / 2);
        idle = got > 0 ? 0 : idle + 1;
    }
    chain.clear();
    dec->uninit();
    const int channels = std::max(sh->channels, 1);
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    EXPECT_GT(frames, 44100u) << file;
    if (frames <= 44100) return 0;
    // Skip the first half second while the filters settle.
    return 20 * std::log10(orvo_test::Rms(pcm, channels, 0, 22050, frames - 22050 - 4096));
}

TEST(Equalizer, RaisesTheBandItIsAskedToAndLeavesOthersAlone) {
    // At 44.1 kHz band 4 is centred on 1 kHz and band 1, three bands below, on
    // 170 Hz. The band runs in both filter passes, so +12 dB lifts its centre
    // by a little more (about 15 dB); three bands away moves by under 2 dB.
    const double flat_1k = DecodedLevel("l3_tone1k_44k_mono.mp3", -1, 0);
    const double flat_170 = DecodedLevel("l3_tone170_44k_mono.mp3", -1, 0);
    EXPECT_NEAR(DecodedLevel("l3_tone1k_44k_mono.mp3", 4, 12.0f) - flat_1k, 13.0, 2.5);
    EXPECT_NEAR(DecodedLevel("l3_tone170_44k_mono.mp3", 4, 12.0f) - flat_170, 0.0, 2.0);
    EXPECT_NEAR(DecodedLevel("l3_tone170_44k_mono.mp3", 1, 12.0f) - flat_170, 13.0, 2.5);
    EXPECT_NEAR(DecodedLevel("l3_tone1k_44k_mono.mp3", 1, 12.0f) - flat_1k, 0.0, 2.0);
    // Lowering a band lowers its centre.
    EXPECT_LT(DecodedLevel("l3_tone1k_44k_mono.mp3", 4, -12.0f) - flat_1k, -6.0);
}

// Every decoder passes its sound through the chain: the same tone, raised by
// the same band, comes out louder by the same amount whatever carried it.
TEST(Equalizer, ActsAlikeOnMpegVorbisAndAac) {
    const double mp3 = DecodedLevel("l3_tone1k_44k_mono.mp3", 4, 12.0f) - DecodedLevel("l3_tone1k_44k_mono.mp3", -1, 0);
    EXPECT_NEAR(mp3, 13.0, 2.5);
    for (const char* file : {"vorbis_tone1k_44k_mono.ogg", "aac_tone1k_44k_mono.aac"}) {
        SCOPED_TRACE(file);
        const double raised = DecodedLevel(file, 4, 12.0f) - DecodedLevel(file, -1, 0);
        EXPECT_NEAR(raised, mp3, 0.5);
    }
}

}  // namespace
