// The player over test components: notification order for each operation,
// the command protocol under races, time-outs, open failures, end of stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/player_impl.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::out_log;
using engine_test::recording_callback;
using engine_test::settings;
using events = std::vector<std::string>;
using ms = std::chrono::milliseconds;

// Gives each test a started player, a recorder of its notifications and an empty directory name of
// its own. The output log and the component settings are shared by the whole process, so SetUp
// puts back the values that other tests change.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orvo_test::TempDir(std::string("engine_player_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        out_log().clear();
        {
            std::lock_guard<std::mutex> hold(out_log().lock);
            out_log().speed = 16.0;
            out_log().capacity = 16384;
        }
        // A delay left over from an earlier test would slow this one's opens or reads, so both are
        // cleared before the play thread starts.
        settings().slow_open_ms = 0;
        settings().clone_delay_us = 0;
        player_.set_callback(&cb_);
        ASSERT_EQ(player_.start(), 1);
        EXPECT_EQ(player_.get_state(), state_thread_running);
    }
    void TearDown() override {
        // Some tests shut the player down themselves, and a second shutdown answers 0; the state
        // tells whether there is still a thread to end.
        if (player_.get_state() != state_none) player_.shutdown();
    }
    // The last argument is the WAV format tag: 1 is integer PCM, and 3, floating point, gives a
    // file that gets past the parser but finds no decoder.
    std::string wav(const std::string& name, double seconds, int channels = 2, int tag = 1) {
        const std::string path = dir_ + "/" + name;
        engine_test::write_wav(path, 44100, channels, seconds, tag);
        return path;
    }
    // A result of 1 from open only means that the command was accepted; the file is open once
    // "opened" arrives. The log is cleared first, so the wait can't be met by an earlier open, and
    // the event lists checked later begin with this one.
    void open_ok(const std::string& url) {
        cb_.clear();
        ASSERT_EQ(player_.open(url.c_str(), "test_out"), 1);
        ASSERT_TRUE(cb_.wait_for("opened")) << url;
        EXPECT_EQ(player_.get_state(), state_opened);
    }
    static double seconds_since(std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }

    std::string dir_;
    recording_callback cb_;
    // Declared after cb_ and so destroyed before it: the player holds the callback's address and
    // must not outlive it.
    player_impl player_;
};

TEST_F(PlayerTest, EachOperationNotifiesInOrderOnThePlayThread) {
    open_ok(wav("tone.wav", 2.0));
    EXPECT_EQ(player_.get_length(), 2);
    const media_info* info = player_.get_media_info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sample_rate, 44100);
    EXPECT_EQ(info->bits_per_sample, 16);
    // 44100 frames of 2 channels at 2 bytes each: 44100 * 2 * 2 = 176400.
    EXPECT_EQ(info->avg_bytes_per_sec, 176400);
    EXPECT_EQ(info->length, 2);
    EXPECT_STREQ(player_.get_tag("title"), "test tone");
    EXPECT_EQ(player_.get_tag("nothing"), nullptr);
    EXPECT_EQ(player_.get_buffer_fill(), 100) << "a local file has no cache";

    ASSERT_EQ(player_.play(), 1);
    // The result of play doesn't wait for the sound to start, so the test waits for the
    // notification. The results of pause, stop and close come when the change is done, and their
    // states are checked straight away.
    ASSERT_TRUE(cb_.wait_for("playing"));
    EXPECT_EQ(player_.get_state(), state_playing);
    EXPECT_EQ(player_.play(), 0) << "already playing";
    // Leaves the play thread time to write ahead, so that the pause meets an output that already
    // holds sound.
    std::this_thread::sleep_for(ms(50));
    EXPECT_EQ(player_.pause(), 1);
    EXPECT_EQ(player_.get_state(), state_paused);
    EXPECT_EQ(player_.pause(), 1) << "already paused: no command";
    ASSERT_EQ(player_.play(), 1);
    ASSERT_TRUE(cb_.wait_for("playing", 2));
    EXPECT_EQ(player_.stop(), 1);
    EXPECT_EQ(player_.get_state(), state_stopped);
    EXPECT_EQ(player_.close(), 1);
    EXPECT_EQ(player_.get_state(), state_closed);
    EXPECT_EQ(player_.close(), 1) << "already closed";
    EXPECT_EQ(player_.get_length(), -1);
    EXPECT_EQ(player_.get_media_info(), nullptr);
    EXPECT_EQ(player_.shutdown(), 1);
    EXPECT_EQ(player_.get_state(), state_none);
    EXPECT_EQ(player_.shutdown(), 0);

    // The repeated pause and close added nothing to this list, and neither did the refused play:
    // only changes of state are reported.
    EXPECT_EQ(cb_.events(), (events{"opened", "playing", "paused", "playing", "stopped", "closed", "thread_exit"}));
    EXPECT_TRUE(cb_.all_on_one_thread_other_than(std::this_thread::get_id()));
    EXPECT_EQ(out_log().count("pause"), 1);
    // A paused device that is full takes no write that would start it.
    EXPECT_EQ(out_log().count("resume"), 1) << "leaving the pause starts the output";
    EXPECT_GE(out_log().count("reset"), 1);
    // Close already let the output go, so the shutdown after it must not do so a second time.
    EXPECT_EQ(out_log().count("uninit"), 1);
}

TEST_F(PlayerTest, PlaysToTheEndDrainsAndStops) {
    const std::string path = wav("short.wav", 0.5);
    open_ok(path);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(player_.play(), 1);
    ASSERT_TRUE(cb_.wait_for("stopped", 1, 5000));
    // Half a second at 16 times real time, then the drain below 0.1 s.
    EXPECT_LT(seconds_since(started), 2.0);
    EXPECT_EQ(player_.get_state(), state_stopped);
    EXPECT_EQ(player_.is_end_of_stream(), 1);
    EXPECT_EQ(cb_.events(), (events{"opened", "playing", "stopped"}));
    EXPECT_TRUE(out_log().taken == engine_test::wav_data(path)) << "every decoded byte reached the output";
    // The end counts once less than 0.1 s is left in the output, and the position leaves out what
    // is still unheard. It may therefore stand as low as 0.4; the remaining 0.01 is slack.
    EXPECT_NEAR(player_.get_position(), 0.5, 0.11);

    EXPECT_EQ(player_.stop(), 1) << "already stopped: no command";
    EXPECT_EQ(player_.pause(), 1) << "the end's stop left no command unfinished";
    ASSERT_TRUE(cb_.wait_for("paused"));
    cb_.clear();

    // Played again from the start after the stop.
    out_log().clear();
    // The player is paused here, so this stop is carried out and reports the first "stopped" since
    // the clear. The second, awaited below, is the end of the replay.
    ASSERT_EQ(player_.stop(), 1);
    ASSERT_EQ(player_.play(), 1);
    EXPECT_TRUE(cb_.wait_for("stopped", 2, 5000));
    EXPECT_EQ(out_log().taken.size(), engine_test::wav_data(path).size());
}

TEST_F(PlayerTest, FailedOpensReportTheirStage) {
    const std::string text = dir_ + "/text.wav";
    orvo_test::WriteFileBytes(text, std::string(5000, 'x'));
    // One row for each way an open can fail, from the stream to the output. The output row has to
    // stay last, because the check after the loop expects its error to be still held.
    struct Case {
        std::string url;
        const char* device;
        int error;
    } cases[] = {
        {dir_ + "/missing.wav", "test_out", error_stream},
        {"ftp://127.0.0.1/x.wav", "test_out", error_stream},
        {text, "test_out", error_parser},
        {wav("float.wav", 0.2, 2, 3), "test_out", error_decoder},
        {wav("good.wav", 0.2), "zzz-no-such-device", error_output},
    };
    for (const auto& c : cases) {
        cb_.clear();
        ASSERT_EQ(player_.open(c.url.c_str(), c.device), 1) << c.url;
        ASSERT_TRUE(cb_.wait_for("open_failed")) << c.url;
        EXPECT_EQ(player_.get_error(), c.error) << c.url;
        // A failed open leaves the state at opening, and from there the next open is accepted
        // without a close between them. The loop relies on this.
        EXPECT_EQ(player_.get_state(), state_opening) << c.url;
        EXPECT_EQ(cb_.events(), (events{"open_failed"})) << c.url;
    }
    // The stage is that of the last failed open: a good open leaves it.
    open_ok(wav("after.wav", 0.2));
    EXPECT_EQ(player_.get_error(), error_output);
    player_.close();
    cb_.clear();
    // A missing file fails at the stream, a different stage from the error held so far, so the
    // check below can't pass on the old value.
    ASSERT_EQ(player_.open((dir_ + "/gone.wav").c_str(), "test_out"), 1);
    ASSERT_TRUE(cb_.wait_for("open_failed"));
    EXPECT_EQ(player_.get_error(), error_stream);
}

// A named pipe in a list fails its open at the stream and leaves the play
// thread free: the next file opens and plays to its end.
TEST_F(PlayerTest, ANamedPipeFailsItsOpenAndTheNextFilePlays) {
    // With no writer, a plain open for reading blocks on a named pipe. That would hold the play
    // thread, and neither the failure nor the next file would ever be reported.
    engine_test::named_pipe pipe(dir_, "pipe.wav");
    cb_.clear();
    ASSERT_EQ(player_.open(pipe.path.c_str(), "test_out"), 1);
    ASSERT_TRUE(cb_.wait_for("open_failed"));
    EXPECT_EQ(player_.get_error(), error_stream);
    open_ok(wav("next.wav", 0.2));
    player_.play();
    EXPECT_TRUE(cb_.wait_for("stopped", 1, 5000));
}

TEST_F(PlayerTest, RefusedOpens) {
    EXPECT_EQ(player_.open("", "test_out"), 0);
    EXPECT_EQ(player_.open(nullptr, "test_out"), 0);
    EXPECT_EQ(player_.get_state(), state_thread_running);
    open_ok(wav("a.wav", 0.5));
    EXPECT_EQ(player_.open(wav("b.wav", 0.5).c_str(), "test_out"), 0) << "refused while opened";
    // Never started, so there is no thread to take a command: each call must answer 0.
    player_impl idle;
    EXPECT_EQ(idle.open(wav("c.wav", 0.5).c_str(), "test_out"), 0) << "no play thread";
    EXPECT_EQ(idle.stop(), 0);
    EXPECT_EQ(idle.close(), 0);
}

TEST_F(PlayerTest, TheUrlIsCopiedIntoTheCommand) {
    const std::string path = wav("copied.wav", 0.5);
    char url[512];
    std::snprintf(url, sizeof url, "%s", path.c_str());
    settings().slow_open_ms = 0;
    ASSERT_EQ(player_.open(url, "test_out"), 1);
    // The play thread may not have looked at the command yet. If the command held only the
    // pointer, the open would go looking for a name made of z's.
    std::memset(url, 'z', sizeof url - 1);  // the caller reuses its buffer at once
    EXPECT_TRUE(cb_.wait_for("opened"));
    // Lengths are whole seconds, so half a second gives 0. That differs from the -1 given when
    // nothing is open.
    EXPECT_EQ(player_.get_length(), 0);
}

TEST_F(PlayerTest, StopPauseSeekAndQueriesWithNothingOpen) {
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(player_.stop(), 0);
    EXPECT_EQ(player_.pause(), 0);
    EXPECT_EQ(player_.seek(3.0), 0);
    EXPECT_LT(seconds_since(t), 1.0) << "answered at once, not after the time-outs";
    // Play answers 1 even with nothing to play, so its result doesn't promise sound. The sleep
    // below gives the thread time to act on it before the state and the empty log are checked.
    EXPECT_EQ(player_.play(), 1);
    EXPECT_EQ(player_.get_length(), -1);
    EXPECT_EQ(player_.get_media_info(), nullptr);
    EXPECT_EQ(player_.get_tag("Title"), nullptr);
    EXPECT_EQ(player_.set_tag("Title", "x"), 0);
    // This 0 means that there is no output to ask. A volume set in this state is still kept for
    // the next open, as VolumeIsClampedAndReachesTheOutput shows.
    EXPECT_EQ(player_.get_volume(), 0);
    std::this_thread::sleep_for(ms(50));
    EXPECT_EQ(player_.get_state(), state_thread_running);
    EXPECT_TRUE(cb_.events().empty()) << "nothing happened, nothing is reported";
}

TEST_F(PlayerTest, CommandsBackToBackFromAnotherThreadAllRunInOrder) {
    open_ok(wav("race.wav", 3.0));
    for (int round = 0; round < 5; ++round) {
        cb_.clear();
        int seek_result = -1, pause_result = -1;
        // The three calls follow each other without waiting for notifications, so a command that
        // overwrote or overtook the one before would show in the results, the position or the
        // event order. Seek itself is not notified.
        std::thread other([&] {
            player_.play();
            seek_result = player_.seek(1.0 + round * 0.25);
            pause_result = player_.pause();
        });
        other.join();
        EXPECT_EQ(seek_result, 1) << round;
        EXPECT_EQ(pause_result, 1) << round;
        EXPECT_EQ(player_.get_state(), state_paused) << round;
        ASSERT_TRUE(cb_.wait_for("paused")) << round;
        // The targets run from 1.0 to 2.0 s, well inside the 3 s file. At 16 times real time, 0.2
        // s of sound passes in 12.5 ms, so the pause has to follow the seek closely.
        EXPECT_NEAR(player_.get_position(), 1.0 + round * 0.25, 0.2) << round;
        EXPECT_EQ(cb_.events(), (events{"playing", "paused"})) << round;
    }
    // play then pause at once: both run.
    cb_.clear();
    player_.play();
    EXPECT_EQ(player_.pause(), 1);
    ASSERT_TRUE(cb_.wait_for("paused"));
    EXPECT_EQ(cb_.events(), (events{"playing", "paused"}));
    // stop then play then stop.
    cb_.clear();
    EXPECT_EQ(player_.stop(), 1);
    player_.play();
    EXPECT_EQ(player_.stop(), 1);
    ASSERT_TRUE(cb_.wait_for("stopped", 2));
    EXPECT_EQ(cb_.events(), (events{"stopped", "playing", "stopped"}));
}

TEST_F(PlayerTest, CloseDuringASlowOpenCancelsItWithoutOpenNotifications) {
    // Far longer than the one-second bounds below, so a close or shutdown that waited for the open
    // to finish would fail them.
    settings().slow_open_ms = 20000;
    const std::string url = "slowtest://" + wav("slow.wav", 0.5);
    ASSERT_EQ(player_.open(url.c_str(), "test_out"), 1);
    // Lets the play thread get into the slow open, so that the close interrupts it rather than
    // arriving before it began.
    std::this_thread::sleep_for(ms(100));
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(player_.close(), 1);
    EXPECT_LT(seconds_since(t), 1.0);
    EXPECT_EQ(player_.get_state(), state_closed);
    EXPECT_EQ(cb_.events(), (events{"closed"}));

    // Quit during a slow open: shutdown keeps its time-out.
    cb_.clear();
    ASSERT_EQ(player_.open(url.c_str(), "test_out"), 1);
    std::this_thread::sleep_for(ms(100));
    const auto q = std::chrono::steady_clock::now();
    EXPECT_EQ(player_.shutdown(), 1);
    EXPECT_LT(seconds_since(q), 1.0);
    EXPECT_EQ(cb_.events(), (events{"thread_exit"}));
}

TEST_F(PlayerTest, LateCommandsAreDroppedAndNeverAnswerLaterOnes) {
    // The play thread is busy with an open for 2 s: a seek and a stop issued
    // meanwhile time out, are taken back, and do not run afterwards.
    settings().slow_open_ms = 2000;
    // The open has to outlast the command time-out, which the checks below put at 1.4 s or more.
    // With a shorter delay the thread would be free in time to answer the seek, and nothing would
    // be taken back.
    const std::string url = "slowtest://" + wav("late.wav", 1.0);
    ASSERT_EQ(player_.open(url.c_str(), "test_out"), 1);
    auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(player_.seek(0.5), 0);
    EXPECT_GE(seconds_since(t), 1.4);
    ASSERT_TRUE(cb_.wait_for("opened", 1, 5000));
    EXPECT_EQ(player_.get_state(), state_opened);

    // The thread is not parked: it plays to the end.
    ASSERT_EQ(player_.play(), 1);
    ASSERT_TRUE(cb_.wait_for("stopped", 1, 5000));
    EXPECT_EQ(cb_.events(), (events{"opened", "playing", "stopped"}));

    // A stop that timed out leaves no answer behind for the next pause.
    ASSERT_EQ(player_.close(), 1);
    cb_.clear();
    ASSERT_EQ(player_.open(url.c_str(), "test_out"), 1);
    t = std::chrono::steady_clock::now();
    EXPECT_EQ(player_.stop(), 0);
    EXPECT_GE(seconds_since(t), 1.4);
    ASSERT_TRUE(cb_.wait_for("opened", 1, 5000));
    // Time for a stop left in the queue to run after the open; the state and the final event list
    // would both show it.
    std::this_thread::sleep_for(ms(100));
    EXPECT_EQ(player_.get_state(), state_opened) << "the stop did not run late";
    EXPECT_EQ(player_.pause(), 1);
    ASSERT_TRUE(cb_.wait_for("paused"));
    EXPECT_EQ(cb_.events(), (events{"opened", "paused"}));
}

TEST_F(PlayerTest, ASecondOpenDuringTheFirstIsTheOneReported) {
    settings().slow_open_ms = 300;
    // The two files differ in length, 2 s and 1 s, so that get_length tells which of them ended up
    // open.
    const std::string first = "slowtest://" + wav("first.wav", 2.0);
    const std::string second = "slowtest://" + wav("second.wav", 1.0);
    ASSERT_EQ(player_.open(first.c_str(), "test_out"), 1);
    ASSERT_EQ(player_.open(second.c_str(), "test_out"), 1);
    ASSERT_TRUE(cb_.wait_for("opened"));
    // The first open could still report late; this wait gives a second notification the chance to
    // appear before the list is checked.
    std::this_thread::sleep_for(ms(100));
    EXPECT_EQ(cb_.events(), (events{"opened"}));
    EXPECT_EQ(player_.get_length(), 1) << "the second file is the one open";
}

TEST_F(PlayerTest, OpenWhileAFileIsOpenClosesTheOldPipelineFirst) {
    open_ok(wav("first.wav", 3.0));
    // The play is needed: a player that is merely opened refuses another open, as RefusedOpens
    // shows, while a playing one accepts it.
    ASSERT_EQ(player_.play(), 1);
    ASSERT_TRUE(cb_.wait_for("playing"));
    EXPECT_EQ(out_log().count("init"), 1);
    open_ok(wav("second.wav", 1.0));
    EXPECT_EQ(out_log().count("uninit"), 1) << "the first output was let go";
    EXPECT_EQ(out_log().count("init"), 2);
    EXPECT_EQ(player_.get_length(), 1);
    EXPECT_EQ(cb_.events(), (events{"opened"})) << "no close notification for the silent close";
}

TEST_F(PlayerTest, VolumeIsClampedAndReachesTheOutput) {
    // Set before there is any output, so it has to be kept, already clamped to 100, until the open
    // below passes it on.
    EXPECT_EQ(player_.set_volume(150), 1);
    open_ok(wav("vol.wav", 0.5));
    EXPECT_EQ(out_log().volume[0], 100.0f) << "the open hands the output the player's volume";
    EXPECT_EQ(player_.get_volume(), 100);
    // The last row shows that the low 16 bits count: 0x10032 is 65586, which would clamp to 100,
    // but its low word 0x32 is 50. Taken as signed, the low word of -5 is still -5 and clamps to
    // 0.
    struct Case {
        int in;
        int out;
    } cases[] = {{150, 100}, {-5, 0}, {42, 42}, {0x10032, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(player_.set_volume(c.in), 1);
        EXPECT_EQ(player_.get_volume(), c.out) << c.in;
        EXPECT_EQ(out_log().volume[0], static_cast<float>(c.out)) << c.in;
        EXPECT_EQ(out_log().volume[1], static_cast<float>(c.out)) << c.in;
    }
}

TEST_F(PlayerTest, EqualizerSwitchAndBands) {
    EXPECT_EQ(player_.get_eq_band(3), 0) << "off";
    // Reading a band gives 0 both when the equalizer is off and when it is flat. The refused set
    // is what tells the two apart.
    EXPECT_EQ(player_.set_eq_band(3, 5), 0) << "off";
    EXPECT_EQ(player_.enable_eq(1), 1);
    EXPECT_EQ(player_.enable_eq(1), 0) << "unchanged";
    open_ok(wav("eq.wav", 0.5));
    EXPECT_EQ(player_.get_eq_band(3), 0) << "a fresh equalizer starts flat";
    EXPECT_EQ(player_.set_eq_band(3, 7), 1);
    EXPECT_EQ(player_.get_eq_band(3), 7);
    // A gain above the range is accepted and held at 12, not refused.
    EXPECT_EQ(player_.set_eq_band(-1, 20), 1);
    EXPECT_EQ(player_.get_eq_band(-1), 12);
    // Switching off drops the gains: the 7 set on band 3 must not come back when the equalizer is
    // switched on again.
    EXPECT_EQ(player_.enable_eq(0), 1);
    EXPECT_EQ(player_.get_eq_band(3), 0);
    EXPECT_EQ(player_.enable_eq(1), 1);
    EXPECT_EQ(player_.get_eq_band(3), 0) << "switched on again: flat";
}

TEST_F(PlayerTest, SpectrumFollowsWhatTheOutputTook) {
    EXPECT_EQ(player_.enable_spectrum(1), 1);
    EXPECT_EQ(player_.enable_spectrum(1), 0) << "unchanged";
    spectrum_frame frame{};
    EXPECT_EQ(player_.get_spectrum(&frame, 0.0), 0) << "nothing open";
    {
        std::lock_guard<std::mutex> hold(out_log().lock);
        out_log().speed = 1.0;  // real time, so that the output holds what is being heard
    }
    open_ok(wav("spectrum.wav", 3.0));
    ASSERT_EQ(player_.play(), 1);
    bool got = false;
    // A spectrum can be had only once sound around the current position has been taken, so the
    // test asks again for up to 200 * 10 ms = 2 s, less than the 3 s file lasts.
    for (int i = 0; i < 200 && !got; ++i) {
        std::this_thread::sleep_for(ms(10));
        got = player_.get_spectrum(&frame, player_.get_position()) == 1;
    }
    ASSERT_TRUE(got);
    int peak = 0;
    for (int16_t v : frame.samples[0]) peak = std::max<int>(peak, std::abs(v));
    // Close to a third of the 16-bit full scale of 32767, so a frame of silence or leftover zeros
    // can't pass.
    EXPECT_GT(peak, 10000) << "the tone's samples";
    EXPECT_EQ(player_.enable_spectrum(0), 1);
    EXPECT_EQ(player_.get_spectrum(&frame, player_.get_position()), 0);
}

TEST_F(PlayerTest, OutputsAreListedOnceTheListIsFilled) {
    std::vector<std::string> names;
    // It captures nothing, so it converts to a plain function pointer; the vector to fill travels
    // through the context argument.
    auto collect = [](const char* name, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(name);
    };
    // The lists belong to the process, not to one player, so they have to be emptied through
    // player_ before fresh can show them unfilled. TearDown then finds state_none and leaves
    // player_ alone.
    player_.shutdown();  // empties every list
    player_impl fresh;
    fresh.enum_outputs(enum_kind_outputs, collect, &names);
    EXPECT_TRUE(names.empty());
    fresh.set_callback(&cb_);
    ASSERT_EQ(fresh.start(), 1);
    cb_.clear();
    ASSERT_EQ(fresh.open(wav("enum.wav", 0.2).c_str(), "test_out"), 1);
    ASSERT_TRUE(cb_.wait_for("opened"));
    fresh.enum_outputs(2, collect, &names);
    EXPECT_TRUE(names.empty()) << "other kinds list nothing";
    fresh.enum_outputs(enum_kind_outputs, collect, &names);
    EXPECT_NE(std::find(names.begin(), names.end(), "test_out"), names.end());
    // TearDown knows only player_, so this one has to end its own thread before it goes out of
    // scope.
    fresh.shutdown();
}

TEST_F(PlayerTest, BufferingPausesTheOutputUntilTheCacheRefills) {
    // Playback at 16 times real time drains a cache that a slow clone fills.
    settings().clone_delay_us = 150;
    const std::string url = "cachetest://" + wav("net.wav", 2.0);
    open_ok(url);
    ASSERT_EQ(player_.play(), 1);
    ASSERT_TRUE(cb_.wait_for("buffering", 1, 10000));
    // The first "playing" came from play itself; the second marks the end of the first buffering.
    ASSERT_TRUE(cb_.wait_for("playing", 2, 20000)) << "buffering ends";
    // With the delay gone the rest of the file arrives quickly. How often the cache ran dry before
    // that depends on timing, so the checks below compare pauses with resumes and fix no number.
    settings().clone_delay_us = 0;
    ASSERT_TRUE(cb_.wait_for("stopped", 1, 20000));
    EXPECT_GE(out_log().count("pause"), 1);
    EXPECT_EQ(out_log().count("resume"), out_log().count("pause")) << "each end of buffering starts the output";
    const auto main = cb_.main_events();
    ASSERT_GE(main.size(), 4u);
    EXPECT_EQ(main.front(), "opened");
    EXPECT_EQ(main.back(), "stopped");
    EXPECT_EQ(out_log().taken.size(), engine_test::wav_data(url.substr(12)).size());
}

}  // namespace
}  // namespace engine
