// The player service over the real engine: factory, calls before Init, the
// play-state mapping, open failures, volume and equalizer bookkeeping.
#include "core/player_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/module.h"
#include "tests/core/play_recorder.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::PlayRecorder;

namespace {

// Names no device and leaves out Init, so each test decides whether an engine runs. The check is
// an EXPECT because ASSERT macros only work in functions that return void.
ComPtr<IPlayer> NewPlayer() {
    ComPtr<IPlayer> player;
    EXPECT_EQ(CreatePlayer(player.put()), S_OK);
    return player;
}

// The service's engine-facing side, to play the engine's part in a test.
engine::player_callback* EngineSide(IPlayer* player) { return dynamic_cast<engine::player_callback*>(player); }

TEST(PlayerService, FactoryAndInterfaces) {
    EXPECT_EQ(CreatePlayer(nullptr), E_POINTER);
    // A baseline rather than zero, as locks held elsewhere in the process would count too.
    const int32_t locks = platform::ComModule::GetLockCount();
    {
        ComPtr<IPlayer> player = NewPlayer();
        ASSERT_TRUE(player);
        EXPECT_EQ(platform::ComModule::GetLockCount(), locks + 1);
        ComPtr<IEventDispatcher> dispatcher;
        EXPECT_EQ(player.QueryTo(IID_IEventDispatcher, &dispatcher), S_OK);
        ComPtr<IUnknown> unknown;
        EXPECT_EQ(player.QueryTo(IID_IUnknown, &unknown), S_OK);
        ComPtr<IMedia> not_an_item;
        EXPECT_EQ(player.QueryTo(IID_IMedia, &not_an_item), E_NOINTERFACE);
        EXPECT_EQ(player->Init(), S_OK);
        EXPECT_EQ(player->Init(), S_FALSE);  // one engine per service
    }
    // The block has dropped player, dispatcher and unknown, each of which held a reference. One
    // reference left over would keep the service alive and the count at locks + 1.
    EXPECT_EQ(platform::ComModule::GetLockCount(), locks);
}

// Without an engine two getters still answer, with the closed state and position 0. The calls in
// the table have to refuse with E_UNEXPECTED. Starting values of -1 show that the getters really
// wrote their results.
TEST(PlayerService, SafeBeforeInit) {
    ComPtr<IPlayer> player = NewPlayer();
    int state = -1;
    EXPECT_EQ(player->GetState(&state), S_OK);
    EXPECT_EQ(state, kPlayClosed);
    double position = -1;
    EXPECT_EQ(player->GetPosition(&position), S_OK);
    EXPECT_EQ(position, 0.0);

    int volume = 0;
    short gain = 0;
    double seconds = 0;
    bool on = false;
    TimedLevel levels{};
    ComPtr<IMedia> item;
    ASSERT_EQ(CreateMedia(item.put()), S_OK);
    MediaFormat format;
    // Lambdas bring calls of different signatures into one table. Their arguments are valid (real
    // pointers, band 0, volume 50), so a refusal can only come from the missing Init.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"Open", [&] { return player->Open(L"/tmp/x.mp3"); }},
        {"Close", [&] { return player->Close(); }},
        {"Play", [&] { return player->Play(); }},
        {"Stop", [&] { return player->Stop(); }},
        {"Pause", [&] { return player->Pause(); }},
        {"Seek", [&] { return player->Seek(3); }},
        {"GetVolume", [&] { return player->GetVolume(&volume); }},
        {"SetVolume", [&] { return player->SetVolume(50); }},
        {"EnableSpectrum", [&] { return player->EnableSpectrum(true); }},
        {"GetVisualData", [&] { return player->GetVisualData(1.0, &levels); }},
        {"EnableEQ", [&] { return player->EnableEQ(true); }},
        {"GetEQBand", [&] { return player->GetEQBand(0, &gain); }},
        {"SetEQBand", [&] { return player->SetEQBand(0, 6); }},
        {"GetMediaInfo", [&] { return player->GetMediaInfo(item.get(), &format); }},
        {"GetDuration", [&] { return player->GetDuration(&seconds); }},
        {"GetBufferPercent", [&] { return player->GetBufferPercent(&volume); }},
        {"IsEQEnabled", [&] { return player->IsEQEnabled(&on); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_UNEXPECTED) << name;
    // These two succeed with no engine behind them, which is why they stay out of the table.
    EXPECT_EQ(player->Reserved14(0), S_OK);
    EXPECT_EQ(player->Reserved15(0), S_OK);
    EXPECT_FALSE(item->IsReady());  // nothing was written into the item
}

TEST(PlayerService, NullOutPointers) {
    ComPtr<IPlayer> player = NewPlayer();
    // Init comes first so that E_UNEXPECTED cannot be the answer and hide the pointer check.
    ASSERT_EQ(player->Init(), S_OK);
    EXPECT_EQ(player->GetState(nullptr), E_POINTER);
    EXPECT_EQ(player->GetPosition(nullptr), E_POINTER);
    EXPECT_EQ(player->GetVolume(nullptr), E_POINTER);
    EXPECT_EQ(player->GetDuration(nullptr), E_POINTER);
    EXPECT_EQ(player->GetBufferPercent(nullptr), E_POINTER);
    EXPECT_EQ(player->GetEQBand(0, nullptr), E_POINTER);
    EXPECT_EQ(player->IsEQEnabled(nullptr), E_POINTER);
    EXPECT_EQ(player->GetVisualData(0, nullptr), E_POINTER);
    // The null item is what gets refused here. A null format next to a real item is accepted once
    // a track is open.
    EXPECT_EQ(player->GetMediaInfo(nullptr, nullptr), E_POINTER);
    // The path is input, not an output pointer, hence the different code. An empty path is a third
    // case and gives S_FALSE.
    EXPECT_EQ(player->Open(nullptr), E_INVALIDARG);
}

// Every engine notification, in a plausible order, and the one state change
// each should give (none where the state stays).
TEST(PlayerService, CallbacksMapToStatesOnlyOnChange) {
    // Init is left out: the test makes the engine's calls itself, and no play thread can add lines
    // in between.
    ComPtr<IPlayer> player = NewPlayer();
    PlayRecorder recorder;
    ASSERT_TRUE(recorder.Advise(player.get()));
    engine::player_callback* engine = EngineSide(player.get());
    ASSERT_NE(engine, nullptr);

    struct Case {
        void (engine::player_callback::*callback)();
        std::vector<std::string> lines;
        int state;
    };
    // The rows form one sequence, each starting from the state the row before it left. A repeated
    // on_buffering stays silent because 6 is already current. on_thread_exit reports a close only
    // when one is still due: nothing at state 0, but "state 0 3" after on_playing. on_reserved
    // passes on a notification and leaves the state at 2.
    const std::vector<Case> cases = {
        {&engine::player_callback::on_opened, {"state 10 0"}, 10},
        {&engine::player_callback::on_opened, {}, 10},
        {&engine::player_callback::on_playing, {"state 3 10"}, 3},
        {&engine::player_callback::on_buffering, {"state 6 3"}, 6},
        {&engine::player_callback::on_buffering, {}, 6},
        {&engine::player_callback::on_playing, {"state 3 6"}, 3},
        {&engine::player_callback::on_paused, {"state 2 3"}, 2},
        {&engine::player_callback::on_reserved, {"reserved7 0"}, 2},
        {&engine::player_callback::on_stopped, {"state 1 2"}, 1},
        {&engine::player_callback::on_closed, {"state 0 1"}, 0},
        {&engine::player_callback::on_thread_exit, {}, 0},
        {&engine::player_callback::on_playing, {"state 3 0"}, 3},
        {&engine::player_callback::on_thread_exit, {"state 0 3"}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Cleared at each step so that only this callback's lines are compared. They are read
        // without waiting, which relies on receivers being called before the callback returns.
        recorder.Clear();
        (engine->*cases[i].callback)();
        EXPECT_EQ(recorder.Lines(), cases[i].lines) << "case " << i;
        int state = -1;
        player->GetState(&state);
        EXPECT_EQ(state, cases[i].state) << "case " << i;
    }
}

TEST(PlayerService, ReceiversCalledInAdviseOrder) {
    ComPtr<IPlayer> player = NewPlayer();
    // Declared after the player and so destroyed before it: the recorders' destructors unadvise
    // while this test still holds the service.
    PlayRecorder first, second;
    ASSERT_TRUE(first.Advise(player.get()));
    ASSERT_TRUE(second.Advise(player.get()));
    EngineSide(player.get())->on_opened();
    EXPECT_EQ(first.Lines(), std::vector<std::string>{"state 10 0"});
    EXPECT_EQ(second.Lines(), std::vector<std::string>{"state 10 0"});
    // From here on only first is connected: on_playing takes it to two lines, while second stays
    // at one.
    second.Unadvise();
    EngineSide(player.get())->on_playing();
    EXPECT_EQ(first.Lines().size(), 2u);
    EXPECT_EQ(second.Lines().size(), 1u);
}

TEST(PlayerService, OpenErrorTexts) {
    // Codes 0 to 4 have a text each. 5 and -1 lie just outside on either side and must share the
    // fallback text instead of giving null.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "No error."},      {1, "File not found."}, {2, "Internal error."}, {3, "Decoder error."},
        {4, "Device error."},  {5, "Unknown error."},  {-1, "Unknown error."},
    };
    for (const auto& [error, text] : cases) {
        const wchar_t* got = detail::OpenErrorText(error);
        ASSERT_NE(got, nullptr) << error;
        EXPECT_EQ(netbase::WideToUtf8(got), text) << error;
    }
}

// Failures the engine reports from its play thread: the error first, then
// the closed state when the state was something else.
TEST(PlayerService, OpenFailuresReportErrorThenClosed) {
    const std::string dir = orvo_test::TempDir("player_service_open_failures");
    const std::string not_media = dir + "/notes.txt";
    orvo_test::WriteFileBytes(not_media, std::string(4096, 'x'));

    struct Case {
        std::string path;
        std::string error;
    };
    // Two different stages fail: the first path does not exist, the second can be read but its
    // 4096 letters are no media format.
    const std::vector<Case> cases = {
        {dir + "/missing.mp3", "error 0 File not found."},
        {not_media, "error 0 Internal error."},
    };
    for (const auto& c : cases) {
        ComPtr<IPlayer> player = NewPlayer();
        PlayRecorder recorder;
        ASSERT_TRUE(recorder.Advise(player.get()));
        ASSERT_EQ(player->Init(), S_OK);
        // Already closed: the error alone.
        EXPECT_EQ(player->Open(netbase::Utf8ToWide(c.path).c_str()), S_OK);
        ASSERT_TRUE(recorder.WaitFor(c.error)) << c.path;
        EXPECT_EQ(recorder.Lines(), std::vector<std::string>{c.error});
        // After a track stopped: the error, then closed. The close waits until
        // the play thread is done with the failed open.
        EXPECT_EQ(player->Close(), S_OK);
        // Neither file can play, so the stopped state is set from the engine's side. That records
        // "state 1 0", which the Clear after it removes. The next failure then has a state to
        // leave.
        EngineSide(player.get())->on_stopped();
        recorder.Clear();
        EXPECT_EQ(player->Open(netbase::Utf8ToWide(c.path).c_str()), S_OK);
        // Waits for the later of the two lines, so the error is already recorded when the whole
        // list is compared.
        ASSERT_TRUE(recorder.WaitFor("state 0 1")) << c.path;
        EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{c.error, "state 0 1"}));
        int state = -1;
        player->GetState(&state);
        EXPECT_EQ(state, kPlayClosed);
    }
}

TEST(PlayerService, RefusedOpenNotifiesNobody) {
    ComPtr<IPlayer> player = NewPlayer();
    PlayRecorder recorder;
    ASSERT_TRUE(recorder.Advise(player.get()));
    ASSERT_EQ(player->Init(), S_OK);
    // The refusal comes back as the return value, and no error line may follow it.
    EXPECT_EQ(player->Open(L""), S_FALSE);
    // An absent line cannot be waited for, so a stray notification gets 100 ms to turn up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.Lines().empty());
}

TEST(PlayerService, ReleaseEndsEngineWithoutNotifying) {
    // Outlives the player, so its lines can still be read after the release. For the same reason
    // Unadvise is called inside the block: the destructor would run only after the player pointer
    // is gone.
    PlayRecorder recorder;
    {
        ComPtr<IPlayer> player = NewPlayer();
        ASSERT_TRUE(recorder.Advise(player.get()));
        ASSERT_EQ(player->Init(), S_OK);
        EngineSide(player.get())->on_opened();
        recorder.Unadvise();
    }
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{"state 10 0"});
}

TEST(PlayerService, VolumeReadsBackAsSet) {
    ComPtr<IPlayer> player = NewPlayer();
    ASSERT_EQ(player->Init(), S_OK);
    int volume = -1;
    EXPECT_EQ(player->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, 100);
    // Values outside 0 to 100 are clamped, not refused: -5 reads back as 0 and 150 as 100, both
    // with S_OK.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {25, 25}, {50, 50}, {100, 100}, {-5, 0}, {150, 100}};
    for (const auto& [set, read] : cases) {
        EXPECT_EQ(player->SetVolume(set), S_OK);
        EXPECT_EQ(player->GetVolume(&volume), S_OK);
        EXPECT_EQ(volume, read) << set;
    }
    // A slider that reads the volume and writes it back leaves it where it was.
    player->SetVolume(50);
    // Reading must give the service's number, not the engine's. With the engine's, the first round
    // would read 70 for 50 and write that back, and the volume would climb.
    for (int i = 0; i < 5; ++i) {
        player->GetVolume(&volume);
        player->SetVolume(volume);
    }
    player->GetVolume(&volume);
    EXPECT_EQ(volume, 50);
}

TEST(PlayerService, EngineVolumeCurve) {
    // The results follow ten times the square root of the clamped volume: 25 gives 50, 64 gives
    // 80, and 50 gives 70.7, of which 70 remains.
    const std::vector<std::pair<int, int>> cases = {{0, 0},  {1, 10},   {25, 50}, {50, 70},
                                                    {100, 100}, {-5, 0}, {150, 100}, {64, 80}};
    for (const auto& [service, engine] : cases) EXPECT_EQ(detail::EngineVolume(service), engine) << service;
}

TEST(PlayerService, EqualizerBandsChecked) {
    ComPtr<IPlayer> player = NewPlayer();
    ASSERT_EQ(player->Init(), S_OK);
    // Bands run from -1 to 9, so 10 and -2 are the nearest values outside.
    EXPECT_EQ(player->SetEQBand(10, 3), E_INVALIDARG);
    EXPECT_EQ(player->SetEQBand(-2, 3), E_INVALIDARG);
    short gain = 7;
    EXPECT_EQ(player->GetEQBand(10, &gain), E_INVALIDARG);
    // Off: kept but not applied.
    EXPECT_EQ(player->SetEQBand(3, 6), S_FALSE);
    // Reads the gain in effect, not the stored 6. The 7 from before shows that the 0 was written.
    EXPECT_EQ(player->GetEQBand(3, &gain), S_OK);
    EXPECT_EQ(gain, 0);
    // Whether it is on is told as the last switch left it.
    bool on = true;
    EXPECT_EQ(player->IsEQEnabled(&on), S_OK);
    EXPECT_FALSE(on);
    EXPECT_EQ(player->EnableEQ(true), S_OK);
    // Already on, so nothing changes and the answer is S_FALSE.
    EXPECT_EQ(player->EnableEQ(true), S_FALSE);
    EXPECT_EQ(player->IsEQEnabled(&on), S_OK);
    EXPECT_TRUE(on);
    EXPECT_EQ(player->EnableEQ(false), S_OK);
    EXPECT_EQ(player->IsEQEnabled(&on), S_OK);
    EXPECT_FALSE(on);
}

TEST(PlayerService, SpectrumFrameToTimedLevel) {
    engine::spectrum_frame frame{};
    for (int i = 0; i < 256; ++i) {
        // Climbs to 765, beyond what a byte holds, to show the cap: i = 85 gives exactly 255, and
        // from 86 on the result stays 255.
        frame.magnitudes[0][i] = static_cast<int16_t>(i * 3);
        // Must not reach the record, whose second frequency row is checked for the fill pattern at
        // the end.
        frame.magnitudes[1][i] = 99;
        // Rises from -32768 to 32512, nearly the full sample range, while the second channel falls
        // from 0 to -32640.
        frame.samples[0][i] = static_cast<int16_t>(i * 256 - 32768);
        frame.samples[1][i] = static_cast<int16_t>(-i * 128);
    }
    frame.reserved = 5;
    frame.timestamp = 125000000;
    TimedLevel levels;
    // A non-zero pattern makes every byte the conversion leaves alone recognisable.
    std::memset(&levels, 0xAB, sizeof levels);
    detail::ToTimedLevel(frame, &levels);
    EXPECT_EQ(levels.timeStamp, 125000000);
    EXPECT_EQ(levels.state, 5);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(levels.frequency[0][i], std::min(i * 3, 255)) << i;
        // A sample is shifted up by 32768 and scaled from 0..65535 to 0..255, dropping the
        // fraction. At i = 128 the sample is 0, and 32768 * 255 / 65535 = 127.5 becomes 127.
        EXPECT_EQ(levels.waveform[0][i], i * 256 * 255 / 65535) << i;
        EXPECT_EQ(levels.waveform[1][i], (32768 - i * 128) * 255 / 65535) << i;
    }
    // Silence sits in the middle of the waveform's range.
    EXPECT_EQ(levels.waveform[1][0], 127);
    // Nothing else is written.
    for (int i = 256; i < 1024; ++i) {
        EXPECT_EQ(levels.frequency[0][i], 0xAB);
        EXPECT_EQ(levels.waveform[0][i], 0xAB);
        EXPECT_EQ(levels.waveform[1][i], 0xAB);
    }
    for (int i = 0; i < 1024; ++i) EXPECT_EQ(levels.frequency[1][i], 0xAB);
}

TEST(PlayerService, NoFrameLeavesRecordAlone) {
    ComPtr<IPlayer> player = NewPlayer();
    ASSERT_EQ(player->Init(), S_OK);
    EXPECT_EQ(player->EnableSpectrum(true), S_OK);
    TimedLevel levels;
    std::memset(&levels, 0x5A, sizeof levels);
    // The spectrum is on but no track is open, so there is no frame to give: S_FALSE, not an
    // error.
    EXPECT_EQ(player->GetVisualData(1.0, &levels), S_FALSE);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&levels);
    // Compares raw bytes up to the end of state, leaving out whatever lies beyond it, such as
    // padding. ASSERT stops at the first changed byte instead of reporting each one.
    for (size_t i = 0; i < offsetof(TimedLevel, state) + sizeof levels.state; ++i) ASSERT_EQ(bytes[i], 0x5A) << i;
}

}  // namespace
