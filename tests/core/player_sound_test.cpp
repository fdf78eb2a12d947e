// What the player service makes heard, with the product's own components
// only: the generated MPEG files through the MPEG parser and decoder and the
// equalizer, into ALSA's file device, whose recording is measured.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/player_service.h"
#include "tests/core/play_recorder.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::PlayRecorder;

namespace {

double Db(double ratio) { return 20.0 * std::log10(ratio); }

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The equalizer starts flat at each open: the curve set before the first
// track must still be heard on the next one.
TEST(PlayerSound, EqualizerCurveHeardAfterTrackChange) {
    // The engine keeps 49 characters of a device name: a short path.
    char name[] = "/tmp/orvo-eq-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string raw = name;
    const std::wstring track = netbase::Utf8ToWide(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    ComPtr<IPlayer> player;
    ASSERT_EQ(CreatePlayer(player.put(), "wave_out:file:" + raw), S_OK);
    PlayRecorder recorder;
    ASSERT_TRUE(recorder.Advise(player.get()));
    ASSERT_EQ(player->Init(), S_OK);
    EXPECT_EQ(player->EnableEQ(true), S_OK);
    for (int band = 0; band <= 9; ++band) player->SetEQBand(band, -12);

    std::vector<std::vector<int16_t>> heard;
    size_t before = 0;
    for (int i = 0; i < 2; ++i) {
        recorder.Clear();
        ASSERT_EQ(player->Open(track.c_str()), S_OK);
        ASSERT_TRUE(recorder.WaitFor("state 10 0")) << testing::PrintToString(recorder.Lines());
        player->Play();
        ASSERT_TRUE(recorder.WaitFor("state 1 3", 10000));
        player->Close();
        // The device may start the file afresh or add to it.
        const std::string bytes = orvo_test::ReadFileBytes(raw);
        heard.push_back(Samples(bytes.size() > before ? bytes.substr(i ? before : 0) : bytes));
        before = bytes.size();
    }
    unlink(name);
    orvo_test::Pcm16 source;
    ASSERT_TRUE(orvo_test::ReadWav(orvo_test::MediaPath("tone440_44k_stereo.wav"), &source));
    const double reference = orvo_test::Rms(source.samples, 2, 0, 44100, 44100);
    for (size_t i = 0; i < heard.size(); ++i) {
        ASSERT_GE(heard[i].size(), 2u * 2 * 44100) << "track " << i;
        const double level = orvo_test::Rms(heard[i], 2, 0, 44100, 44100);
        // Every band at -12 dB takes the tone down by about 12 dB.
        EXPECT_LT(Db(level / reference), -9.0) << "track " << i;
    }
    EXPECT_NEAR(Db(orvo_test::Rms(heard[1], 2, 0, 44100, 44100) / orvo_test::Rms(heard[0], 2, 0, 44100, 44100)), 0.0,
                1.0);
}

}  // namespace
