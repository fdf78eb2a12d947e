// The player service end to end on the real outputs: the PulseAudio null sink
// (what it plays is recorded from its monitor) and ALSA's null device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/player_service.h"
#include "platform/tick.h"
#include "tests/core/play_recorder.h"
#include "tests/engine/monitor_recorder.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::PlayRecorder;

namespace {

using Lines = std::vector<std::string>;

// Plays `file` to its end on `device` and returns the state changes.
Lines PlayToEnd(const std::string& file, const std::string& device) {
    ComPtr<IPlayer> player;
    EXPECT_EQ(CreatePlayer(player.put(), device), S_OK);
    PlayRecorder recorder;
    EXPECT_TRUE(recorder.Advise(player.get()));
    EXPECT_EQ(player->Init(), S_OK);
    EXPECT_EQ(player->Open(netbase::Utf8ToWide(file).c_str()), S_OK);
    if (recorder.WaitFor("state 10 0")) {
        player->Play();
        EXPECT_TRUE(recorder.WaitFor("state 1 3", 10000));
    }
    Lines lines = recorder.Lines();
    recorder.Unadvise();
    return lines;
}

TEST(PlayerPulse, GeneratedFileOnTheDefaultOutput) {
    const std::string dir = orvo_test::TempDir("player_pulse_default");
    const std::string file = dir + "/tone.wav";
    engine_test::write_wav(file, 44100, 2, 1.0);
    engine_test::MonitorRecorder monitor;
    ASSERT_TRUE(monitor.Start(dir + "/monitor.raw"));
    // No device named: the service lets the engine choose, the sound server first.
    EXPECT_EQ(PlayToEnd(file, ""), (Lines{"state 10 0", "state 3 10", "state 1 3"}));
    platform::Sleep(200);
    orvo_test::Pcm16 heard;
    ASSERT_TRUE(monitor.Stop(&heard));
    const auto stretches = engine_test::SoundStretches(heard, 0.05);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_NEAR(stretches[0].length(), 1.0, 0.2);
    const auto at = static_cast<size_t>((stretches[0].start + 0.2) * 44100);
    EXPECT_NEAR(orvo_test::DominantFrequency(heard.samples, 2, 0, 44100, 300, 600, at), 440, 3);
}

TEST(PlayerAlsa, NamedNullDevice) {
    const std::string file = orvo_test::TempDir("player_alsa_null") + "/tone.wav";
    engine_test::write_wav(file, 44100, 2, 1.0);
    EXPECT_EQ(PlayToEnd(file, "wave_out:null"), (Lines{"state 10 0", "state 3 10", "state 1 3"}));
}

}  // namespace
