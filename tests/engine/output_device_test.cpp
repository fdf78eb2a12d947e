// The two outputs on real devices: "wave_out" on ALSA's null device,
// "direct_sound" on the private PulseAudio daemon; their space, delay, pause,
// reset and volume controls, and how the chooser finds them by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/outputs/dsound_out.h"
#include "engine/outputs/wave_out.h"
#include "engine/registry.h"
#include "platform/tick.h"
#include "tests/support/test_support.h"

using engine::aout_ctrl_get_volume;
using engine::aout_ctrl_set_volume;
using engine::audio_out;
using engine::cancel_token;
using engine::dsound_out;
using engine::wave_out;

namespace {
constexpr int kS16 = 9;
}  // namespace

TEST(WaveOut, NullDeviceTakesSixteenBlocksAhead) {
    wave_out out;
    out.set_device_name("null");
    ASSERT_EQ(out.init(44100, 2, kS16, 0, cancel_token()), 1);
    EXPECT_STREQ(out.info(), "wave_out");
    EXPECT_EQ(out.format().bytes_per_sec, 176400);
    EXPECT_EQ(out.format().buffer_size, 0);
    EXPECT_LE(out.get_space(), wave_out::ahead_bytes);
    std::vector<uint8_t> data(100000, 0);
    EXPECT_EQ(out.play(data.data(), 100000, 0), 73728);
    out.pause();
    EXPECT_GT(out.play(data.data(), 4608, 0), 0);  // the write starts the device again
    out.reset();
    EXPECT_FLOAT_EQ(out.get_delay(), 0.0f);
    out.uninit(false);
    EXPECT_EQ(out.get_space(), 0);
}

TEST(WaveOut, VolumeIsALinearPairOfDeviceWords) {
    wave_out out;
    float pair[2] = {50.0f, 25.0f};
    EXPECT_EQ(out.control(aout_ctrl_set_volume, pair), 1);
    float back[2] = {0, 0};
    EXPECT_EQ(out.control(aout_ctrl_get_volume, back), 1);
    EXPECT_NEAR(back[0], 50.0f, 0.01f);
    EXPECT_NEAR(back[1], 25.0f, 0.01f);
    EXPECT_EQ(out.control(7, pair), -1);
}

TEST(WaveOut, RefusesWhatNoDeviceHereCanPlay) {
    struct Case {
        const char* device;
        int rate, channels, format;
    };
    const Case cases[] = {
        {"null", 44100, 2, 256},                // AC-3 pass-through
        {"null", 44100, 0, kS16},               // no channels
        {"orvo_no_such_device", 44100, 2, kS16},
    };
    for (const Case& c : cases) {
        wave_out out;
        out.set_device_name(c.device);
        EXPECT_EQ(out.init(c.rate, c.channels, c.format, 0, cancel_token()), 0) << c.device << " " << c.format;
    }
    // An unknown format is taken as signed 16-bit; 24-bit sound counts three
    // bytes a sample.
    wave_out out;
    out.set_device_name("null");
    ASSERT_EQ(out.init(22050, 1, 42, 0, cancel_token()), 1);
    EXPECT_EQ(out.format().sample_format, kS16);
    EXPECT_EQ(out.format().bytes_per_sec, 44100);
    ASSERT_EQ(out.init(48000, 2, 17, 0, cancel_token()), 1);
    EXPECT_EQ(out.format().bytes_per_sec, 288000);
}

TEST(WaveOut, SixChannelsReachAlsaInItsOrder) {
    char name[] = "/tmp/orvo-6ch-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        wave_out out;
        out.set_device_name(std::string("file:") + name);
        ASSERT_EQ(out.init(48000, 6, kS16, 0, cancel_token()), 1);
        // FL FR FC LFE BL BR, numbered 1 to 6.
        std::vector<int16_t> frames;
        for (int i = 0; i < 100; ++i)
            for (int16_t c = 1; c <= 6; ++c) frames.push_back(c);
        ASSERT_EQ(out.play(frames.data(), static_cast<int>(frames.size() * 2), 0), 1200);
        out.uninit(false);
    }
    const std::string bytes = orvo_test::ReadFileBytes(name);
    unlink(name);
    ASSERT_GE(bytes.size(), 12u);
    std::vector<int16_t> first(6);
    std::memcpy(first.data(), bytes.data(), 12);
    // ALSA's 5.1 order is FL FR BL BR FC LFE.
    EXPECT_EQ(first, (std::vector<int16_t>{1, 2, 5, 6, 3, 4}));
}

TEST(DsoundOut, AttenuationFollowsTheVolume) {
    EXPECT_EQ(dsound_out::volume_to_attenuation(100), 0);
    EXPECT_EQ(dsound_out::volume_to_attenuation(10), -5000);
    EXPECT_EQ(dsound_out::volume_to_attenuation(50), -1505);
    EXPECT_EQ(dsound_out::volume_to_attenuation(0), -10000);
    EXPECT_EQ(dsound_out::volume_to_attenuation(150), 0);
    EXPECT_NEAR(dsound_out::attenuation_to_volume(-1505), 50.0f, 0.01f);
    EXPECT_NEAR(dsound_out::attenuation_to_volume(0), 100.0f, 0.001f);
    dsound_out out;
    float pair[2] = {80.0f, 10.0f};  // the right channel sets the one volume
    EXPECT_EQ(out.control(aout_ctrl_set_volume, pair), 1);
    float back[2] = {0, 0};
    EXPECT_EQ(out.control(aout_ctrl_get_volume, back), 1);
    EXPECT_NEAR(back[0], 10.0f, 0.01f);
    EXPECT_NEAR(back[1], 10.0f, 0.01f);
}

TEST(DsoundOut, OneSecondBufferOnThePulseServer) {
    dsound_out out;
    ASSERT_EQ(out.init(44100, 2, kS16, 0, cancel_token()), 1);
    EXPECT_STREQ(out.info(), "direct_sound");
    EXPECT_EQ(out.format().buffer_size, 176400);
    const int space = out.get_space();
    EXPECT_GT(space, 176400 * 9 / 10);
    EXPECT_LE(space, 176400);
    std::vector<uint8_t> data(300000, 0);
    const int took = out.play(data.data(), 300000, 0);
    EXPECT_GE(took, space);  // fewer bytes than offered when full
    EXPECT_LT(took, 300000);
    platform::Sleep(200);
    EXPECT_GT(out.get_delay(), 0.5f);
    out.pause();
    const float held = out.get_delay();
    platform::Sleep(250);
    // Held, not drained: 250 ms of playing would take 0.25 s off. The margin
    // is the server's latency report moving while a loaded machine corks.
    EXPECT_NEAR(out.get_delay(), held, 0.1f);
    out.play(data.data(), 4, 0);  // starts it again
    platform::Sleep(250);
    EXPECT_LT(out.get_delay(), held - 0.1f);
    out.reset();
    EXPECT_LT(out.get_delay(), 0.15f);  // was more than half a second before
    out.uninit(true);

    // Closing without dropping plays out what is queued, even when paused.
    ASSERT_EQ(out.init(44100, 2, kS16, 0, cancel_token()), 1);
    ASSERT_EQ(out.play(data.data(), 88200, 0), 88200);
    out.pause();
    const uint32_t start = platform::GetTickCount();
    out.uninit(false);
    const uint32_t drained = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_GT(drained, 350u);
    EXPECT_LT(drained, 1500u);

    // A second format on the same object sizes its own second.
    ASSERT_EQ(out.init(22050, 1, kS16, 0, cancel_token()), 1);
    EXPECT_EQ(out.format().buffer_size, 44100);
    out.uninit(true);
}

// Sound written and left to play out: each output's delay runs down below a
// tenth of a second, the mark at which the player counts a track as ended.
TEST(OutputDelay, RunsDownBelowATenthAsTheSoundPlaysOut) {
    dsound_out direct;
    wave_out alsa;
    alsa.set_device_name("pulse");
    for (audio_out* out : {static_cast<audio_out*>(&direct), static_cast<audio_out*>(&alsa)}) {
        SCOPED_TRACE(out->info());
        ASSERT_EQ(out->init(44100, 2, kS16, 0, cancel_token()), 1);
        std::vector<uint8_t> data(44100, 0);  // a quarter of a second
        ASSERT_EQ(out->play(data.data(), static_cast<int>(data.size()), 0), static_cast<int>(data.size()));
        float delay = out->get_delay();
        for (int i = 0; i < 1000 && delay >= 0.1f; ++i) {
            platform::Sleep(10);
            delay = out->get_delay();
        }
        EXPECT_LT(delay, 0.1f);
        out->uninit(true);
    }
}

TEST(OutputChoice, NamesPickTheOutputAndTheDevice) {
    const cancel_token none;
    audio_out* out = engine::choose_output(44100, 2, kS16, 0, "wave:null", none);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->info(), "wave_out");
    out->uninit(true);
    out = engine::choose_output(44100, 2, kS16, 0, "WAVE_OUT:null", none);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->device_name(), "null");
    out->uninit(true);
    EXPECT_EQ(engine::choose_output(44100, 2, kS16, 0, "wave_out:orvo_no_such_device", none), nullptr);
    EXPECT_EQ(engine::choose_output(44100, 2, kS16, 0, "zzz", none), nullptr);
    out = engine::choose_output(44100, 2, kS16, 0, "direct", none);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->info(), "direct_sound");
    out->uninit(true);
    // Without a name the sound server comes first.
    out = engine::choose_output(44100, 2, kS16, 0, "", none);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->info(), "direct_sound");
    out->uninit(true);
    engine::empty_registries();
}
