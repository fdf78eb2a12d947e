// The equalizer window shapes what is heard: orvo-window plays a 1 kHz tone
// through the real UI player into the private sound server's null sink, the
// window switches the equalizer on and raises band 4 (which peaks near
// 1 kHz) to +12 dB, and the sink's monitor is recorded. The tone comes out
// louder, and still does after the track ends and opens again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/engine/monitor_recorder.h"
#include "tests/support/test_support.h"
#include "tests/ui/window_tool_run.h"

namespace {

constexpr int kRate = 44100;
constexpr double kToneSeconds = 3;

// A 1 kHz sine at a quarter of full scale, as WAV and encoded to MP3 by
// Debian's lame (the player's WAV files are MPEG audio in a RIFF wrapper).
std::string MakeTone(const std::string& dir) {
    const std::string path = dir + "/tone1k.wav", mp3 = dir + "/tone1k.mp3";
    const auto frames = static_cast<uint32_t>(kRate * kToneSeconds);
    orvo_test::Pcm16 pcm{kRate, 2, {}};
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(8192 * std::sin(2 * M_PI * 1000.0 * i / kRate));
        pcm.samples.insert(pcm.samples.end(), {v, v});
    }
    orvo_test::WriteWav(path, pcm);
    const std::string cmd = "lame --quiet -b 192 " + path + " " + mp3;
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
}

struct Heard {
    double first = 0;   // RMS of channel 0 in the middle of the first play
    double second = 0;  // ... and of the second (the track opened again)
};

// Plays the tone twice in a row (a one-item list loops) under the script and
// measures both plays from where the sound starts.
Heard PlayAndMeasure(const std::string& dir, const std::string& tone, const std::string& script) {
    Heard heard;
    engine_test::MonitorRecorder monitor;
    EXPECT_TRUE(monitor.Start(dir + "/monitor.raw"));
    const orvo_test::ToolRun run =
        orvo_test::Window("--set ml.nextpolicy=2 --play " + tone + " --device direct_sound eq", script);
    EXPECT_EQ(run.code, 0) << run.out;
    orvo_test::Pcm16 pcm;
    EXPECT_TRUE(monitor.Stop(&pcm));
    const auto stretches = engine_test::SoundStretches(pcm, 0.01);
    if (stretches.empty()) {
        ADD_FAILURE() << "nothing heard\n" << run.out;
        return heard;
    }
    const double start = stretches.front().start;
    auto rms_at = [&](double from) {
        const auto first = static_cast<size_t>((start + from) * kRate);
        return orvo_test::Rms(pcm.samples, 2, 0, first, kRate / 2);
    };
    heard.first = rms_at(1.5);
    heard.second = rms_at(kToneSeconds + 1.5);
    return heard;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }

TEST(EqSound, RaisingABandRaisesItsToneAndTheNextOpenKeepsIt) {
    const std::string dir = orvo_test::TempDir("eq_sound");
    const std::string tone = MakeTone(dir);
    ASSERT_FALSE(tone.empty()) << "lame cannot encode the tone";
    const std::string wait = "wait " + std::to_string(static_cast<int>(kToneSeconds * 2000 + 500));
    // Both runs switch the equalizer on: its flat curve is the reference.
    const Heard flat = PlayAndMeasure(dir, tone, "click 51; " + wait);
    const Heard raised = PlayAndMeasure(dir, tone, "click 51; drag 15 0 -200; " + wait);
    ASSERT_GT(flat.first, 0.01);
    ASSERT_GT(flat.second, 0.01);
    const double rise_first = Decibels(raised.first / flat.first);
    const double rise_second = Decibels(raised.second / flat.second);
    std::printf("band 4 at +12 dB raises the 1 kHz tone by %.1f dB, after the next open by %.1f dB\n", rise_first,
                rise_second);
    // Both passes of the filter lift the band, so the rise is near 12 dB or a
    // little above it.
    EXPECT_GT(rise_first, 9.0);
    EXPECT_LT(rise_first, 18.0);
    EXPECT_GT(rise_second, 9.0);
    EXPECT_LT(rise_second, 18.0);
}

}  // namespace
