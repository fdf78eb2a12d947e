// The player service playing WAV files through the engine with the engine's
// test components (WAV parser, PCM decoder, the recording output "test_out"
// in simulated time and the equalizer stand-in).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/player_service.h"
#include "tests/core/play_recorder.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::PlayRecorder;

namespace {

class PlayerPlay : public ::testing::Test {
protected:
    void SetUp() override {
        engine_test::out_log().clear();
        engine_test::out_log().speed = 16.0;
        dir_ = orvo_test::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(CreatePlayer(player_.put(), "test_out"), S_OK);
        ASSERT_TRUE(recorder_.Advise(player_.get()));
        ASSERT_EQ(player_->Init(), S_OK);
    }
    void TearDown() override {
        recorder_.Unadvise();
        player_.Reset();
    }

    std::wstring Wav(const std::string& name, double seconds, int format_tag = 1) {
        const std::string path = dir_ + "/" + name;
        engine_test::write_wav(path, 44100, 2, seconds, format_tag);
        return netbase::Utf8ToWide(path);
    }
    int State() {
        int state = -1;
        player_->GetState(&state);
        return state;
    }
    // Opens and waits for the opened state.
    void OpenOk(const std::wstring& path) {
        recorder_.Clear();
        ASSERT_EQ(player_->Open(path.c_str()), S_OK);
        ASSERT_TRUE(recorder_.WaitFor("state 10 0")) << testing::PrintToString(recorder_.Lines());
    }

    std::string dir_;
    ComPtr<IPlayer> player_;
    PlayRecorder recorder_;
};

TEST_F(PlayerPlay, TrackRunsThroughItsStates) {
    OpenOk(Wav("a.wav", 1.0));
    EXPECT_EQ(player_->Open(Wav("b.wav", 1.0).c_str()), S_FALSE);  // close first
    double duration = -1;
    EXPECT_EQ(player_->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 1.0);
    int percent = -1;
    EXPECT_EQ(player_->GetBufferPercent(&percent), S_OK);
    EXPECT_EQ(percent, 100);  // a local file has no cache
    EXPECT_EQ(player_->Play(), S_OK);
    ASSERT_TRUE(recorder_.WaitFor("state 1 3"));
    EXPECT_EQ(player_->Close(), S_OK);
    EXPECT_EQ(recorder_.States(), (std::vector<std::string>{"state 10 0", "state 3 10", "state 1 3", "state 0 1"}));
    EXPECT_EQ(State(), kPlayClosed);
}

TEST_F(PlayerPlay, PauseResumeAndStop) {
    engine_test::out_log().speed = 1.0;  // slow enough to catch it playing
    OpenOk(Wav("a.wav", 5.0));
    EXPECT_EQ(player_->Play(), S_OK);
    ASSERT_TRUE(recorder_.WaitFor("state 3 10"));
    EXPECT_EQ(player_->Play(), S_FALSE);  // already playing
    EXPECT_EQ(player_->Pause(), S_OK);
    // The engine answers the command before it reports it.
    ASSERT_TRUE(recorder_.WaitFor("state 2 3"));
    EXPECT_EQ(State(), kPlayPaused);
    EXPECT_EQ(player_->Play(), S_OK);
    ASSERT_TRUE(recorder_.WaitFor("state 3 2"));
    EXPECT_EQ(player_->Seek(2.7), S_OK);
    double position = 0;
    EXPECT_EQ(player_->GetPosition(&position), S_OK);
    EXPECT_GE(position, 1.9);  // whole seconds only, less what the device still holds
    EXPECT_LT(position, 2.7);
    EXPECT_EQ(player_->Stop(), S_OK);
    ASSERT_TRUE(recorder_.WaitFor("state 1 3"));
    EXPECT_EQ(State(), kPlayStopped);
    EXPECT_EQ(recorder_.States(), (std::vector<std::string>{"state 10 0", "state 3 10", "state 2 3", "state 3 2",
                                                            "state 1 3"}));
}

// The four stages of a failed open, each with its text before the state
// goes back to closed.
TEST_F(PlayerPlay, OpenFailureTexts) {
    const std::string not_media = dir_ + "/notes.txt";
    orvo_test::WriteFileBytes(not_media, std::string(4096, 'x'));
    struct Case {
        std::wstring path;
        std::string device;
        std::string line;
    };
    const std::vector<Case> cases = {
        {netbase::Utf8ToWide(dir_ + "/missing.wav"), "test_out", "error 0 File not found."},
        {netbase::Utf8ToWide(not_media), "test_out", "error 0 Internal error."},
        {Wav("float.wav", 1.0, 3), "test_out", "error 0 Decoder error."},
        {Wav("good.wav", 1.0), "no_such_output", "error 0 Device error."},
    };
    for (const auto& c : cases) {
        ComPtr<IPlayer> player;
        ASSERT_EQ(CreatePlayer(player.put(), c.device), S_OK);
        PlayRecorder recorder;
        ASSERT_TRUE(recorder.Advise(player.get()));
        ASSERT_EQ(player->Init(), S_OK);
        // Play a track to its end first, so that the failure has a state to close.
        ASSERT_EQ(player->Open(Wav("first.wav", 0.5).c_str()), S_OK);
        if (c.device == "test_out") {
            ASSERT_TRUE(recorder.WaitFor("state 10 0"));
            player->Play();
            ASSERT_TRUE(recorder.WaitFor("state 1 3"));
        } else {
            ASSERT_TRUE(recorder.WaitFor("error 0 Device error."));
            player->Close();
        }
        recorder.Clear();
        EXPECT_EQ(player->Open(c.path.c_str()), S_OK);
        ASSERT_TRUE(recorder.WaitFor(c.line)) << c.line << testing::PrintToString(recorder.Lines());
        player->Close();  // lets the play thread finish its report
        const std::vector<std::string> expected =
            c.device == "test_out" ? std::vector<std::string>{c.line, "state 0 1"} : std::vector<std::string>{c.line};
        EXPECT_EQ(recorder.Lines(), expected);
        recorder.Unadvise();
    }
}

TEST_F(PlayerPlay, VolumeReachesTheDeviceOnTheCurve) {
    EXPECT_EQ(player_->SetVolume(25), S_OK);  // before the open: kept for it
    OpenOk(Wav("a.wav", 1.0));
    {
        std::lock_guard<std::mutex> hold(engine_test::out_log().lock);
        EXPECT_EQ(engine_test::out_log().volume[0], 50.0f);
        EXPECT_EQ(engine_test::out_log().volume[1], 50.0f);
    }
    EXPECT_EQ(player_->SetVolume(50), S_OK);
    {
        std::lock_guard<std::mutex> hold(engine_test::out_log().lock);
        EXPECT_EQ(engine_test::out_log().volume[0], 70.0f);
    }
    int volume = 0;
    player_->GetVolume(&volume);
    EXPECT_EQ(volume, 50);
}

// The equalizer starts flat at each open; the service puts the user's curve
// back before the next track is heard.
TEST_F(PlayerPlay, EqualizerCurveSurvivesTrackChange) {
    EXPECT_EQ(player_->EnableEQ(true), S_OK);
    EXPECT_EQ(player_->SetEQBand(3, 6), S_FALSE);  // nothing open: kept for later
    OpenOk(Wav("a.wav", 1.0));
    EXPECT_EQ(player_->SetEQBand(-1, -4), S_OK);
    EXPECT_EQ(player_->SetEQBand(9, 20), S_OK);  // beyond the range: the top
    const std::vector<std::pair<int, short>> curve = {{-1, -4}, {0, 0}, {3, 6}, {9, 12}};
    auto expect_curve = [&](const char* when) {
        for (const auto& [band, gain] : curve) {
            short got = 99;
            EXPECT_EQ(player_->GetEQBand(band, &got), S_OK);
            EXPECT_EQ(got, gain) << when << " band " << band;
        }
    };
    expect_curve("first track");
    player_->Play();
    ASSERT_TRUE(recorder_.WaitFor("state 1 3"));
    player_->Close();
    OpenOk(Wav("b.wav", 1.0));
    expect_curve("second track");
    // Off and on again: the filter goes back in flat and gets the curve again.
    EXPECT_EQ(player_->EnableEQ(false), S_OK);
    short off = 99;
    player_->GetEQBand(3, &off);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(player_->EnableEQ(true), S_OK);
    expect_curve("switched on again");
}

TEST_F(PlayerPlay, MediaInfoFillsAnItemNotYetRead) {
    OpenOk(Wav("a.wav", 2.0));
    ComPtr<IMedia> item;
    ASSERT_EQ(CreateMedia(item.put()), S_OK);
    MediaFormat format;
    format.year = 77;
    EXPECT_EQ(player_->GetMediaInfo(item.get(), &format), S_OK);
    EXPECT_TRUE(item->IsReady());
    EXPECT_EQ(std::wstring(item->GetTitle()), L"test tone");  // the test parser's only tag
    EXPECT_EQ(std::wstring(item->GetArtist()), L"");
    EXPECT_EQ(item->GetDuration(), 2.0);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.sample_rate, 44100);
    EXPECT_EQ(format.bits, 16);
    EXPECT_EQ(format.byte_rate, ByteRateField(176400));
    EXPECT_EQ(format.year, 0);  // cleared: no year tag
    EXPECT_EQ(format.genre, 0);

    // An item already read keeps its own texts; the format is still filled.
    ComPtr<IMedia> read;
    ASSERT_EQ(CreateMedia(read.put()), S_OK);
    read->SetProperty(L"title", L"mine");
    read->SetProperty(L"duration", L"5");
    read->SetProperty(L"ready", L"1");
    MediaFormat again;
    EXPECT_EQ(player_->GetMediaInfo(read.get(), &again), S_OK);
    EXPECT_EQ(std::wstring(read->GetTitle()), L"mine");
    EXPECT_EQ(read->GetDuration(), 5.0);
    EXPECT_EQ(again.sample_rate, 44100);
    EXPECT_EQ(player_->GetMediaInfo(read.get(), nullptr), S_OK);
}

// An Ogg file's comments fill the item as the list and the caption show it.
TEST_F(PlayerPlay, MediaInfoTakesAnOggFilesTitleArtistAlbumAndYear) {
    OpenOk(netbase::Utf8ToWide(orvo_test::MediaPath("vorbis_44k_stereo.ogg")));
    ComPtr<IMedia> item;
    ASSERT_EQ(CreateMedia(item.put()), S_OK);
    MediaFormat format;
    EXPECT_EQ(player_->GetMediaInfo(item.get(), &format), S_OK);
    EXPECT_EQ(std::wstring(item->GetTitle()), L"测试音");
    EXPECT_EQ(std::wstring(item->GetArtist()), L"测试歌手");
    EXPECT_EQ(std::wstring(item->GetAlbum()), L"测试专辑");
    EXPECT_EQ(format.year, 2024);
}

TEST_F(PlayerPlay, VisualDataWhilePlaying) {
    engine_test::out_log().speed = 1.0;
    OpenOk(Wav("a.wav", 3.0));
    EXPECT_EQ(player_->EnableSpectrum(true), S_OK);
    player_->Play();
    ASSERT_TRUE(recorder_.WaitFor("state 3 10"));
    // The data of a moment well past the start, whose frame is not the first
    // (that one's time stamp is 0), however slowly playing gets there.
    TimedLevel levels{};
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!got && std::chrono::steady_clock::now() < deadline) {
        double position = 0;
        player_->GetPosition(&position);
        got = position >= 0.5 && player_->GetVisualData(position, &levels) == S_OK;
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(got);
    EXPECT_GT(levels.timeStamp, 0);
    player_->Stop();
}

}  // namespace
