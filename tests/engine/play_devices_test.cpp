// The player end to end on real sound devices: what the PulseAudio null sink
// plays is recorded from its monitor; ALSA's null device plays without a
// clock; and with no device at all the open fails at the output stage.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/player_impl.h"
#include "platform/audio/lingering_close.h"
#include "platform/tick.h"
#include "tests/engine/monitor_recorder.h"
#include "tests/engine/recording_callback.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

using engine_test::MonitorRecorder;
using engine_test::SoundStretches;
using orvo_test::DominantFrequency;
using orvo_test::MediaPath;
using orvo_test::Pcm16;
using orvo_test::Rms;

namespace {

// A started player with its notifications recorded, opened on a device.
struct Player : engine_test::started_player {
    bool Open(const std::string& file, const char* device) {
        return player.open(file.c_str(), device) == 1 && callbacks.wait_for("opened", 1, 5000);
    }
};

// Polls `done` every 10 ms for up to `timeout_ms`.
template <typename F>
bool WaitUntil(F done, int timeout_ms) {
    const uint32_t start = platform::GetTickCount();
    while (!done()) {
        if (platform::TickDiff(platform::GetTickCount(), start) >= static_cast<uint32_t>(timeout_ms)) return false;
        platform::Sleep(10);
    }
    return true;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

constexpr double kLoud = 0.05;  // RMS above which a window holds the tone

using Events = std::vector<std::string>;

}  // namespace

// The same tests for every format of the generated file.
class PlayFormats : public ::testing::TestWithParam<const char*> {
protected:
    std::string File(const char* stem) { return MediaPath(std::string(stem) + "." + GetParam()); }
};

// Both outputs on the sound server: "wave_out" reaches it through ALSA's
// PulseAudio plugin.
class PlayOnServer : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {
protected:
    std::string File(const char* stem) {
        return MediaPath(std::string(stem) + "." + std::get<0>(GetParam()));
    }
    const char* Device() { return std::get<1>(GetParam()); }
    std::string Name() {
        std::string name = std::string(std::get<0>(GetParam())) + "_" + Device();
        for (char& c : name)
            if (c == ':') c = '_';
        return name;
    }
};

TEST_P(PlayOnServer, PauseAndSeekAreHeard) {
    MonitorRecorder recorder;
    const std::string raw = orvo_test::TempDir("play_pulse_seek_" + Name()) + "/monitor.raw";
    ASSERT_TRUE(recorder.Start(raw));
    {
        Player p;
        ASSERT_TRUE(p.Open(File("clock440_44k"), Device()));
        ASSERT_EQ(p.player.get_length(), 6);
        p.player.play();
        platform::Sleep(1000);
        ASSERT_EQ(p.player.pause(), 1);
        EXPECT_NEAR(p.player.get_position(), 1.0, 0.25);
        platform::Sleep(1000);
        ASSERT_EQ(p.player.seek(3.0), 1);
        p.player.play();
        // The position runs on to the end while the last second plays out.
        double last_position = 0;
        for (int i = 0; i < 400 && !p.callbacks.wait_for("stopped", 1, 20); ++i)
            last_position = std::max(last_position, p.player.get_position());
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 0));
        EXPECT_GT(last_position, 5.8);
        EXPECT_EQ(p.callbacks.main_events(), (Events{"opened", "playing", "paused", "playing", "stopped"}));
        EXPECT_EQ(p.player.get_state(), engine::state_stopped);
        EXPECT_EQ(p.player.is_end_of_stream(), 1);
    }
    platform::Sleep(200);
    Pcm16 heard;
    ASSERT_TRUE(recorder.Stop(&heard));

    // One second of tone, a second of silence, then the last three seconds.
    const auto stretches = SoundStretches(heard, kLoud);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_NEAR(stretches[0].length(), 1.0, 0.2);
    EXPECT_NEAR(stretches[1].start - stretches[0].end, 1.0, 0.25);
    EXPECT_NEAR(stretches[1].length(), 3.0, 0.2);
    const auto at = [&](double seconds) { return static_cast<size_t>(seconds * 44100); };
    EXPECT_NEAR(DominantFrequency(heard.samples, 2, 0, 44100, 300, 600, at(stretches[0].start + 0.2)), 440, 3);
    EXPECT_NEAR(DominantFrequency(heard.samples, 2, 1, 44100, 900, 2200, at(stretches[0].start + 0.2)), 1000, 5);
    // After the seek the right channel is in its fourth second.
    EXPECT_NEAR(DominantFrequency(heard.samples, 2, 1, 44100, 900, 2200, at(stretches[1].start + 0.2)), 1600, 5);
    EXPECT_NEAR(DominantFrequency(heard.samples, 2, 1, 44100, 900, 2200, at(stretches[1].end - 0.4)), 2000, 5);
    EXPECT_NEAR(Rms(heard.samples, 2, 0, at(stretches[0].start + 0.2), 22050), 0.5 / std::sqrt(2.0), 0.02);
}

TEST(PlayPulse, VolumeChangesDuringPlayTakeEffect) {
    MonitorRecorder recorder;
    const std::string raw = orvo_test::TempDir("play_pulse_volume") + "/monitor.raw";
    ASSERT_TRUE(recorder.Start(raw));
    {
        Player p;
        ASSERT_TRUE(p.Open(MediaPath("clock440_44k.wav"), ""));
        p.player.play();
        platform::Sleep(1500);
        EXPECT_EQ(p.player.set_volume(50), 1);
        EXPECT_EQ(p.player.get_volume(), 50);
        platform::Sleep(1500);
        p.player.stop();
    }
    Pcm16 heard;
    ASSERT_TRUE(recorder.Stop(&heard));
    const auto stretches = SoundStretches(heard, 0.01);
    ASSERT_FALSE(stretches.empty());
    const auto at = [&](double seconds) { return static_cast<size_t>(seconds * 44100); };
    const double full = Rms(heard.samples, 2, 0, at(stretches[0].start + 0.3), at(0.8));
    const double half = Rms(heard.samples, 2, 0, at(stretches.back().end - 1.0), at(0.8));
    // The sound server's volume curve: 50 is 5000 * log10(50) - 10000 = -15.05 dB.
    EXPECT_NEAR(Db(half / full), -15.05, 0.5);
}

TEST(PlayPulse, SpectrumPeaksAtTheToneAndFollowsThePosition) {
    Player p;
    EXPECT_EQ(p.player.enable_spectrum(1), 1);
    ASSERT_TRUE(p.Open(MediaPath("tone440_44k_stereo.wav"), ""));
    p.player.play();
    platform::Sleep(500);
    int64_t last = -1;
    for (int i = 0; i < 4; ++i) {
        platform::Sleep(250);
        const double position = p.player.get_position();
        engine::spectrum_frame f{};
        ASSERT_EQ(p.player.get_spectrum(&f, position), 1) << "at " << position;
        for (int c = 0; c < 2; ++c) {
            const int peak = static_cast<int>(std::max_element(f.magnitudes[c], f.magnitudes[c] + 256) - f.magnitudes[c]);
            // Bin k + 1 covers (k + 1) * 44100 / 512 Hz: 440 Hz is bin 5.
            EXPECT_EQ(peak + 1, 5) << "channel " << c;
        }
        EXPECT_EQ(f.timestamp, static_cast<int64_t>(position * 10000000.0));
        EXPECT_GT(f.timestamp, last);
        last = f.timestamp;
    }
}

TEST_P(PlayFormats, AlsaNullDevicePlaysToTheEndAndStops) {
    Player p;
    ASSERT_TRUE(p.Open(File("clock440_44k"), "wave_out:null"));
    p.player.play();
    ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 5000));
    EXPECT_EQ(p.callbacks.main_events(), (Events{"opened", "playing", "stopped"}));
    EXPECT_EQ(p.player.is_end_of_stream(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayFormats, ::testing::Values("wav", "mp3"));
INSTANTIATE_TEST_SUITE_P(FilesAndOutputs, PlayOnServer,
                         ::testing::Combine(::testing::Values("wav", "mp3"), ::testing::Values("", "wave_out:pulse")));

// Pause with the output's buffer full, then play: the output starts again
// and the position runs on, on each output. ALSA's null device plays without
// a clock, many times faster than real time: a long track gives it time to
// pause midway.
class PauseOnOutput : public ::testing::TestWithParam<const char*> {
protected:
    bool OnServer() { return std::string(GetParam()) != "wave_out:null"; }
    // Whether this process's stream on the sound server is paused.
    void ExpectCorked(const std::string& answer) {
        if (OnServer()) {
            EXPECT_EQ(engine_test::CorkedStates(getpid()), (Events{answer}));
        }
    }
};

TEST_P(PauseOnOutput, PlayAfterPauseRunsOn) {
    const std::string file = orvo_test::TempDir("pause_on_output") + "/long.wav";
    engine_test::write_wav(file, 44100, 2, 60.0);
    Player p;
    ASSERT_TRUE(p.Open(file, GetParam()));
    p.player.play();
    ASSERT_TRUE(WaitUntil([&] { return p.player.get_position() >= 1.0; }, 5000)) << p.player.get_position();
    ASSERT_EQ(p.player.pause(), 1);
    const double paused_at = p.player.get_position();
    ExpectCorked("yes");
    p.player.play();
    ASSERT_TRUE(p.callbacks.wait_for("playing", 2));
    // A second of sound takes a second; the bound only keeps a hung test short.
    EXPECT_TRUE(WaitUntil([&] { return p.player.get_position() >= paused_at + 1.0; }, 5000))
        << "paused at " << paused_at << ", now " << p.player.get_position();
    ExpectCorked("no");
    // The null device may have played the rest already: it only must not
    // have stayed paused.
    if (OnServer())
        EXPECT_EQ(p.player.get_state(), engine::state_playing);
    else
        EXPECT_NE(p.player.get_state(), engine::state_paused);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PauseOnOutput, ::testing::Values("", "wave_out:pulse", "wave_out:null"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.empty() ? std::string("direct_sound") : name.substr(9);
                         });

// The end of a track counts once less than a tenth of a second of it is left
// in the output, so that the next track follows at once: the output's delay
// runs down below that as the sound plays out, and the drain ends on it, not
// on its own limit (the position at the stop is that of the last sound
// minus what was left). Two tracks in a row, as a list plays them.
class EndOnOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(EndOnOutput, TheDrainEndsWithLessThanATenthLeft) {
    const std::string file = MediaPath("tone440_44k_stereo.wav");  // 3 s
    Player p;
    for (int track = 1; track <= 2; ++track) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(p.Open(file, GetParam()));
        p.player.play();
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 20000));
        EXPECT_EQ(p.player.is_end_of_stream(), 1);
        EXPECT_GT(p.player.get_position(), 3.0 - 0.1);
        p.callbacks.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EndOnOutput, ::testing::Values("", "wave_out:pulse"), [](const auto& info) {
    const std::string name = info.param;
    return name.empty() ? std::string("direct_sound") : name.substr(9);
});

// Marker tracks, recorded from the sink's monitor, on each output of the
// sound server: every head and tail is heard whole, at a track change and at
// the end of a list, where the output closes only once the last tail has
// played; the tracks neither sound at once for more than 30 ms nor leave more
// than 0.1 s of silence between them; and a pause resumes where the sound
// stopped, with nothing heard twice.
class MarkersOnOutput : public ::testing::TestWithParam<const char*> {
protected:
    // Plays the files one after another as a list does, closes the player as
    // the end of a list or the program's exit does, and returns what the
    // sink played once every output has closed.
    Pcm16 PlayAsAList(const std::vector<std::string>& files, double pause_at = -1) {
        MonitorRecorder recorder;
        const std::string raw = orvo_test::TempDir("markers_on_output") + "/monitor.raw";
        // At the recorder's own latency: one that asked for a short one would
        // make the sink mix a starting stream over sound it already gave out.
        EXPECT_TRUE(recorder.Start(raw, true));
        {
            Player p;
            for (const std::string& file : files) {
                EXPECT_TRUE(p.Open(file, GetParam()));
                p.player.play();
                if (pause_at >= 0) {
                    EXPECT_TRUE(WaitUntil([&] { return p.player.get_position() >= pause_at; }, 10000));
                    EXPECT_EQ(p.player.pause(), 1);
                    platform::Sleep(400);  // a pause the recording shows
                    p.player.play();
                }
                EXPECT_TRUE(p.callbacks.wait_for("stopped", 1, 20000));
                p.callbacks.clear();
            }
        }
        // The output's last stream goes once its tail has played.
        platform::CloseLingering();
        EXPECT_TRUE(WaitUntil([] { return platform::LingeringCount() == 0; }, 10000));
        Pcm16 heard;
        EXPECT_TRUE(recorder.Stop(&heard));
        return heard;
    }

    // A marker cut by a stream stopped or closed too soon loses tens of
    // milliseconds (a flushed tail 80, a last one closed unplayed up to 80); a
    // server loaded with twice as many busy processes as processors, its
    // timing readings late, may still take back up to a dozen.
    static void ExpectWhole(const std::vector<engine_test::Stretch>& markers, size_t count, const char* what) {
        ASSERT_EQ(markers.size(), count) << what;
        for (size_t i = 0; i < count; ++i)
            EXPECT_GE(markers[i].length(), engine_test::kMarkerSeconds - 0.02) << what << " " << i;
    }
};

TEST_P(MarkersOnOutput, HeadsAndTailsAreHeardWholeAtAChangeAndAtTheEnd) {
    const std::string dir = orvo_test::TempDir("markers_change");
    std::vector<std::string> files;
    for (const char* name : {"/one.wav", "/two.wav"}) {
        files.push_back(dir + name);
        engine_test::WriteMarkerWav(files.back(), 1.4);
    }
    const Pcm16 heard = PlayAsAList(files);
    const auto heads = engine_test::ToneStretches(heard, engine_test::kHeadHz);
    const auto tails = engine_test::ToneStretches(heard, engine_test::kTailHz);
    ExpectWhole(heads, 2, "head");
    ExpectWhole(tails, 2, "tail");
    if (heads.size() == 2 && tails.size() == 2) {
        const double between = heads[1].start - tails[0].end;
        EXPECT_LE(between, 0.1) << "silence at the change";
        EXPECT_GE(between, -0.03) << "overlap at the change";
    }
}

TEST_P(MarkersOnOutput, APauseResumesWhereTheSoundStopped) {
    const std::string file = orvo_test::TempDir("markers_pause") + "/one.wav";
    engine_test::WriteMarkerWav(file, 1.4);
    const Pcm16 heard = PlayAsAList({file}, 1.0);
    ExpectWhole(engine_test::ToneStretches(heard, engine_test::kHeadHz), 1, "head");
    ExpectWhole(engine_test::ToneStretches(heard, engine_test::kTailHz), 1, "tail");
    // The body, cut in two by the pause, is heard once: sound heard again
    // after the pause would lengthen it. The server mixes a paused or resumed
    // stream in at once, which may drop a blink at either edge. The monitor
    // records what the sink mixed, and at the pause the sink takes back what
    // it had mixed ahead of where it plays: a loaded server's recording may
    // show a few milliseconds of that twice, where a resume from an earlier
    // place would show tens.
    const auto body = engine_test::ToneStretches(heard, engine_test::kBodyHz);
    ASSERT_EQ(body.size(), 2u);
    EXPECT_GE(body[1].start - body[0].end, 0.2) << "the pause";
    const double body_heard = body[0].length() + body[1].length();
    EXPECT_LE(body_heard, 1.4 + 0.015) << "heard twice";
    EXPECT_GE(body_heard, 1.4 - 0.03) << "lost";
}

INSTANTIATE_TEST_SUITE_P(Outputs, MarkersOnOutput, ::testing::Values("", "wave_out:pulse"), [](const auto& info) {
    const std::string name = info.param;
    return name.empty() ? std::string("direct_sound") : name.substr(9);
});

TEST(PlayAlsa, VolumeFiftyHalvesTheSamples) {
    char name[] = "/tmp/orvo-vol-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string device = std::string("wave_out:file:") + name;
    {
        Player p;
        ASSERT_TRUE(p.Open(MediaPath("tone440_44k_stereo.wav"), device.c_str()));
        p.player.set_volume(50);
        p.player.play();
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 5000));
    }
    const std::string bytes = orvo_test::ReadFileBytes(name);
    unlink(name);
    std::vector<int16_t> taken(bytes.size() / 2);
    std::memcpy(taken.data(), bytes.data(), taken.size() * 2);
    Pcm16 source;
    ASSERT_TRUE(orvo_test::ReadWav(MediaPath("tone440_44k_stereo.wav"), &source));
    ASSERT_GE(taken.size(), source.samples.size() / 2);
    // The wave volume is linear: 50 takes every sample to half.
    EXPECT_NEAR(Db(Rms(taken, 2, 0, 0, 44100) / Rms(source.samples, 2, 0, 0, 44100)), -6.02, 0.05);
    EXPECT_NEAR(taken[2000], source.samples[2000] / 2, 1);
}

TEST(PlayNoDevice, OpenFailsAtTheOutputStage) {
    // No sound server, and an ALSA configuration that knows no device.
    const std::string empty = orvo_test::TempDir("play_no_device") + "/asound.conf";
    orvo_test::WriteFileBytes(empty, "");
    setenv("PULSE_SERVER", "unix:/nonexistent/orvo-no-server", 1);
    setenv("ALSA_CONFIG_PATH", empty.c_str(), 1);
    Player p;
    const uint32_t start = platform::GetTickCount();
    ASSERT_EQ(p.player.open(MediaPath("tone440_44k_stereo.wav").c_str(), ""), 1);
    ASSERT_TRUE(p.callbacks.wait_for("open_failed", 1, 5000));
    EXPECT_EQ(p.player.get_error(), engine::error_output);
    EXPECT_EQ(p.player.get_state(), engine::state_opening);
    EXPECT_EQ(p.callbacks.main_events(), (Events{"open_failed"}));
    EXPECT_EQ(p.player.close(), 1);
    EXPECT_LT(platform::TickDiff(platform::GetTickCount(), start), 5000u);
}
