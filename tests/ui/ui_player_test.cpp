// The playback facade on the UI thread's Qt loop, over the real player
// service, media library and engine, playing generated WAV files on the
// engine's test output (simulated time) or, for the tick, in real time, and
// on the real outputs of the private sound server.
#include <gtest/gtest.h>

#include <QTimer>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/window/message_loop.h"
#include "tests/engine/monitor_recorder.h"
#include "tests/engine/test_components.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"
#include "ui/commands/controller_messages.h"
#include "ui/player/ui_player.h"

using namespace orvo;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;
using Clock = std::chrono::steady_clock;

namespace {

// Records the facade's events as lines.
class EventLog : public ISyncPlayEvent {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
            *out = static_cast<ISyncPlayEvent*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnNotify(int new_state, int old_state) override {
        lines.push_back("state " + std::to_string(new_state) + " " + std::to_string(old_state));
        return S_OK;
    }
    HRESULT OnEnd() override {
        lines.push_back("end");
        ++ends;
        return S_OK;
    }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double, double) override {
        ++positions;
        return S_OK;
    }
    HRESULT OnMediaOpened(IMedia* item) override {
        opened.push_back(netbase::WideToUtf8(item->GetPath()));
        return S_OK;
    }
    HRESULT OnError(HRESULT, const wchar_t* where) override {
        lines.push_back("error " + netbase::WideToUtf8(where));
        return S_OK;
    }

    std::vector<std::string> lines;
    std::vector<std::string> opened;
    int ends = 0;
    int positions = 0;
};

class UIPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orvo_test::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(GetConfig(config_.put()), S_OK);
        config_->SetString(L"run.data", netbase::Utf8ToWide(dir_).c_str());
        config_->RemovePrefix(L"ml.");
        config_->RemovePrefix(L"main.");
        ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK);
        engine_test::out_log().clear();
        engine_test::out_log().speed = 16.0;

        main_window_ = controller_.CreateMessageOnly();
        UseOutput("test_out");
    }

    // A fresh facade that plays on `device`.
    void UseOutput(const std::string& device) {
        if (ui_) ui_->Term();
        ui_.reset();
        if (list_) library_->RemoveList(list_.get());
        list_.Reset();
        log_ = EventLog{};
        ui_ = std::make_unique<UIPlayer>(main_window_);
        ui_->SetOutputDevice(device);
        ui_->Init();
        platform::ComPtr<IEventDispatcher> dispatcher;
        ASSERT_EQ(ui_->QueryInterface(IID_IEventDispatcher, dispatcher.put_void()), S_OK);
        ASSERT_EQ(dispatcher->Advise(&log_), S_OK);
    }
    double Position() {
        double position = 0;
        ui_->GetPosition(&position);
        return position;
    }
    int State() {
        int state = -1;
        ui_->GetState(&state);
        return state;
    }

    void TearDown() override {
        if (ui_) {
            ui_->Term();
            ui_.reset();
        }
        if (list_) library_->RemoveList(list_.get());
    }

    std::string Wav(const std::string& name, double seconds) {
        std::string path = dir_ + "/" + name;
        engine_test::write_wav(path, 44100, 2, seconds);
        return path;
    }

    // A list of these paths, current in the library, played from its first item.
    void PlayList(const std::vector<std::string>& paths, int order) {
        config_->SetInt(L"ml.nextpolicy", order);
        ASSERT_EQ(CreateMediaList(list_.put()), S_OK);
        for (const auto& p : paths) ASSERT_EQ(list_->AppendPath(netbase::Utf8ToWide(p).c_str()), S_OK);
        list_->MarkLoaded();
        ASSERT_EQ(library_->AddList(list_.get()), S_OK);
        ASSERT_EQ(library_->SetCurrentList(list_.get()), S_OK);
        list_->SetCurrentIndex(0);  // the current-item event plays it
    }

    // Runs the UI loop until `done` holds (checked every 10 ms) or the time is up.
    bool RunUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
        auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        bool met = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done() || Clock::now() > until) {
                met = done();
                platform::PostQuitMessage(0);
            }
        });
        poll.start(10);
        loop_.Run();
        return met;
    }

    void RunFor(int ms) {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        RunUntil([&] { return Clock::now() > until; }, ms + 1000);
    }

    platform::MessageLoop loop_;
    std::string dir_;
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    ComPtr<IMediaList> list_;
    EventLog log_;
    int errors_ = 0;
    std::unique_ptr<UIPlayer> ui_;
    // The controller window's part: the three messages go to the facade.
    orvo_test::FnWindow controller_{[this](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
        switch (msg) {
        case WM_PLAYER_NOTIFY:
            return ui_ ? ui_->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam)) : 0;
        case WM_PLAYER_ERROR:
            ++errors_;
            return ui_ ? ui_->OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam)) : 0;
        case WM_TIMER_TICK:
            return ui_ ? ui_->OnPositionTick() : 0;
        default:
            return 0;
        }
    }};
    HWND main_window_ = nullptr;
};

}  // namespace

TEST_F(UIPlayerTest, InOrderPlaysEachItemOnceThenStops) {
    std::string a = Wav("a.wav", 1.0), b = Wav("b.wav", 1.0);
    PlayList({a, b}, kPlayInOrder);
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 2; }));
    RunFor(300);  // nothing more starts
    EXPECT_EQ(log_.opened, (std::vector<std::string>{a, b}));
    EXPECT_EQ(log_.ends, 2);
    ComPtr<IMedia> current;
    ui_->GetCurrentMedia(current.put());
    EXPECT_FALSE(current);
    // Each track went opened, playing, stopped.
    std::vector<std::string> states;
    for (const auto& l : log_.lines)
        if (l.rfind("state", 0) == 0) states.push_back(l);
    EXPECT_EQ(states, (std::vector<std::string>{"state 10 0", "state 3 10", "state 1 3", "state 0 1", "state 10 0",
                                                "state 3 10", "state 1 3", "state 0 1"}));
}

TEST_F(UIPlayerTest, AMissingItemIsMarkedAndSkipped) {
    std::string a = Wav("a.wav", 0.5), c = Wav("c.wav", 0.5), missing = dir_ + "/missing.wav";
    PlayList({a, missing, c}, kPlayInOrder);
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 2; }));
    RunFor(200);
    EXPECT_EQ(log_.opened, (std::vector<std::string>{a, c}));
    EXPECT_EQ(errors_, 1);
    ComPtr<IMedia> item;
    ASSERT_EQ(list_->GetItem(1, item.put()), S_OK);
    EXPECT_TRUE(item->IsError());
}

TEST_F(UIPlayerTest, RepeatOneDoesNotRetryAFailingItemForEver) {
    std::string b = Wav("b.wav", 0.5), missing = dir_ + "/missing.wav";
    PlayList({missing, b}, kPlayRepeatOne);
    ASSERT_TRUE(RunUntil([&] { return errors_ >= 1; }));
    RunFor(500);
    EXPECT_EQ(errors_, 1);
    EXPECT_TRUE(log_.opened.empty());
    EXPECT_EQ(list_->GetCurrentIndex(), 0);
}

TEST_F(UIPlayerTest, ALateOpenedNotificationAfterCloseOrReleaseDoesNothing) {
    std::string a = Wav("a.wav", 1.0);
    config_->SetInt(L"ml.nextpolicy", kPlaySingle);
    // Straight after a close: no item.
    ui_->OnPlayNotify(kPlayOpened, kPlayClosed);
    EXPECT_TRUE(log_.opened.empty());
    // An item is open, the player service has been released meanwhile.
    PlayList({a}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return !log_.opened.empty(); }));
    ui_->ReleasePlayer();
    ui_->OnPlayNotify(kPlayOpened, kPlayClosed);
    EXPECT_EQ(log_.opened.size(), 1u);
    ui_->Close();
    ui_->OnPlayNotify(kPlayOpened, kPlayClosed);
    EXPECT_EQ(log_.opened.size(), 1u);
}

TEST_F(UIPlayerTest, TicksEveryFiftyMillisecondsWhilePlayingAndNoneWhilePaused) {
    engine_test::out_log().speed = 1.0;  // real time
    std::string a = Wav("a.wav", 4.0);
    PlayList({a}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return !log_.opened.empty(); }));
    log_.positions = 0;
    RunFor(1000);
    EXPECT_GE(log_.positions, 12);  // about 20
    EXPECT_LE(log_.positions, 22);
    double position = 0;
    ui_->GetPosition(&position);
    EXPECT_GT(position, 0.5);

    ui_->Pause();
    RunFor(100);
    log_.positions = 0;
    RunFor(400);
    EXPECT_EQ(log_.positions, 0);

    // Playing again, the ticks come back: within the first few hundred
    // milliseconds on a quiet machine, later under a sanitizer on a busy one.
    ui_->Play();
    EXPECT_TRUE(RunUntil([&] { return log_.positions >= 3; }));
    ui_->Stop();
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 1; }));
    RunFor(100);
    EXPECT_EQ(log_.opened.size(), 1u);  // a stop does not advance
}

// Pause with the device full, then play: the sound goes on, on both outputs
// on the test sound server ("wave_out" through ALSA's PulseAudio plugin).
// ALSA's null device has no clock: a track runs through it before the
// facade's first tick.
TEST_F(UIPlayerTest, PlayAfterPauseRunsOnOnEachOutput) {
    const std::string a = Wav("long.wav", 60.0);
    for (const std::string device : {"", "wave_out:pulse"}) {
        SCOPED_TRACE("output \"" + device + "\"");
        UseOutput(device);
        PlayList({a}, kPlaySingle);
        ASSERT_TRUE(RunUntil([&] { return Position() >= 1.0; }))
            << Position() << testing::PrintToString(log_.lines);
        ui_->Pause();
        ASSERT_TRUE(RunUntil([&] { return State() == kPlayPaused; }));
        const double paused_at = Position();
        ui_->Play();
        // A second of sound takes a second; the bound only keeps a hung test short.
        EXPECT_TRUE(RunUntil([&] { return Position() >= paused_at + 1.0; }, 5000))
            << "paused at " << paused_at << ", now " << Position();
        EXPECT_EQ(engine_test::CorkedStates(getpid()), (std::vector<std::string>{"no"}));
        EXPECT_EQ(State(), kPlayPlaying);
        ui_->Stop();
        ASSERT_TRUE(RunUntil([&] { return log_.ends == 1; }));
        EXPECT_EQ(errors_, 0);
    }
}

// The library reads the playing item through the player service: the test
// WAV parser is the player's alone, the library's tag reader has none.
TEST_F(UIPlayerTest, LibraryReadsThePlayingItemFromThePlayer) {
    engine_test::out_log().speed = 1.0;
    std::string a = Wav("a.wav", 3.0);
    PlayList({a}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return !log_.opened.empty(); }));
    ComPtr<IMedia> same;
    ASSERT_EQ(CreateMedia(same.put()), S_OK);
    same->SetProperty(L"path", netbase::Utf8ToWide(a).c_str());
    MediaFormat format;
    EXPECT_EQ(library_->ReadMediaInfo(same.get(), &format), S_OK);
    EXPECT_EQ(std::wstring(same->GetTitle()), L"test tone");
    EXPECT_EQ(format.sample_rate, 44100);
    EXPECT_FALSE(same->IsError());
    ui_->Close();
    // Nothing plays now: the file itself is read, and the tag reader cannot;
    // that alone does not make the file a broken one.
    ComPtr<IMedia> after;
    ASSERT_EQ(CreateMedia(after.put()), S_OK);
    after->SetProperty(L"path", netbase::Utf8ToWide(a).c_str());
    EXPECT_EQ(library_->ReadMediaInfo(after.get(), nullptr), S_FALSE);
    EXPECT_FALSE(after->IsError());
}

TEST_F(UIPlayerTest, VolumeComesFromTheSettingsUntilAPlayerAppliedIt) {
    config_->RemovePrefix(L"p.");
    unsigned volume = 0;
    EXPECT_EQ(ui_->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, 50u);  // nothing stored: 50, and now stored
    EXPECT_STREQ(config_->GetString(L"p.volume"), L"50");
    EXPECT_EQ(ui_->GetVolume(nullptr), E_POINTER);
    EXPECT_EQ(ui_->SetVolume(30), S_OK);  // no player yet: only stored
    EXPECT_STREQ(config_->GetString(L"p.volume"), L"30");

    // Muted: the first open after a player was created plays at 0, and the
    // player's own value is what GetVolume reports from then on.
    config_->SetInt(L"p.mute", 1);
    PlayList({Wav("a.wav", 0.5)}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 1; }));
    EXPECT_EQ(ui_->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, 0u);
    EXPECT_STREQ(config_->GetString(L"p.volume"), L"30");
    config_->SetInt(L"p.mute", 0);
    ui_->ApplyVolume();  // what command 32848 does
    EXPECT_EQ(ui_->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, 30u);
    ui_->ReleasePlayer();
    config_->SetString(L"p.volume", L"99999999999");  // out of range
    EXPECT_EQ(ui_->GetVolume(&volume), S_OK);
    EXPECT_EQ(volume, 50u);
    config_->RemovePrefix(L"p.");
}

TEST_F(UIPlayerTest, SingleNeverAdvancesAndAutoSwitchEntersTheNextListAtItsCurrentItem) {
    std::string a = Wav("a.wav", 0.3), b = Wav("b.wav", 0.3), c = Wav("c.wav", 0.3), d = Wav("d.wav", 0.3);
    PlayList({a, b}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 1; }, 30000));
    RunFor(200);
    EXPECT_EQ(log_.opened, (std::vector<std::string>{a}));

    // A second list after the first; with auto-switch the end of the first
    // list goes on in the second one, at its own current item.
    ComPtr<IMediaList> second;
    ASSERT_EQ(CreateMediaList(second.put()), S_OK);
    second->AppendPath(netbase::Utf8ToWide(c).c_str());
    second->AppendPath(netbase::Utf8ToWide(d).c_str());
    second->MarkLoaded();
    second->SetCurrentIndexQuiet(0);
    ASSERT_EQ(library_->AddList(second.get()), S_OK);
    config_->SetInt(L"ml.nextpolicy", kPlayInOrder);
    config_->SetInt(L"ml.autoswitchlist", 1);
    log_.opened.clear();
    log_.ends = 0;
    list_->SetCurrentIndex(1);  // b, the last of the first list
    // After b the first list has nothing more: the second list goes on from
    // its current item c, so d plays; after d there is no third list. Waited
    // for by what opened, not by a count of ends alone: on a loaded machine
    // the events come late, and two ends can be counted before d is heard of.
    ASSERT_TRUE(RunUntil([&] { return !log_.opened.empty() && log_.opened.back() == d && log_.ends >= 2; }, 30000))
        << ::testing::PrintToString(log_.opened);
    RunFor(300);  // nothing more starts
    library_->RemoveList(second.get());
    config_->RemovePrefix(L"ml.autoswitchlist");
    EXPECT_EQ(log_.opened, (std::vector<std::string>{b, d}));
}

TEST_F(UIPlayerTest, PlayCurrentEdgesAndTheFacadeLookup) {
    ISyncPlayer* found = nullptr;
    EXPECT_EQ(GetSyncPlayer(nullptr), E_POINTER);
    EXPECT_EQ(GetSyncPlayer(&found), S_OK);
    EXPECT_EQ(found, static_cast<ISyncPlayer*>(ui_.get()));
    EXPECT_EQ(found->GetMainWindow(), main_window_);

    // Current index -1: nothing happens.
    PlayList({Wav("a.wav", 0.3)}, kPlaySingle);
    ASSERT_TRUE(RunUntil([&] { return log_.ends == 1; }));
    list_->SetCurrentIndexQuiet(-1);
    EXPECT_EQ(ui_->PlayCurrent(), S_OK);
    EXPECT_EQ(log_.opened.size(), 1u);

    // An item with neither path nor URL is refused and reported.
    ComPtr<IMedia> empty;
    ASSERT_EQ(CreateMedia(empty.put()), S_OK);
    ASSERT_EQ(list_->Append(empty.get()), S_OK);
    list_->SetCurrentIndexQuiet(1);
    EXPECT_EQ(ui_->PlayCurrent(), E_INVALIDARG);
    EXPECT_EQ(log_.lines.back(), "error ISyncPlayer::Open");
    ComPtr<IMedia> current;
    ui_->GetCurrentMedia(current.put());
    EXPECT_FALSE(current);

    ui_.reset();
    EXPECT_EQ(GetSyncPlayer(&found), E_FAIL);
    EXPECT_EQ(found, nullptr);
}
