// Components for engine tests, registered like the real ones: a WAV parser
// (`demux_testwav`), a PCM decoder (`decoder_testpcm`), an output that plays
// in simulated time and records what it took (`test_out`), a stream whose
// open is slow (`stream_slowtest`, urls "slowtest://<path>"), a stream that
// reads through the cache from a throttled clone (`stream_cachetest`, urls
// "cachetest://<path>") and an equalizer stand-in (`filter_testeq`).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/player.h"

namespace engine_test {

// Writes a 16-bit PCM WAV file (format tag 3 writes a float header over the
// same bytes, which the test decoder declines).
void write_wav(const std::string& path, int rate, int channels, double seconds, int format_tag = 1);
// The PCM bytes of a WAV file written by write_wav.
std::string wav_data(const std::string& path);

struct output_log {
    std::mutex lock;
    std::string taken;           // every byte the output took
    std::vector<std::string> calls;  // "init", "pause", "reset", "uninit", ...
    float volume[2] = {-1, -1};
    double speed = 16.0;         // simulated playback runs this many times real time
    int capacity = 16384;        // bytes the device holds
    void clear();
    int count(const std::string& call);
};
output_log& out_log();

struct test_settings {
    std::atomic<int> slow_open_ms{0};      // stream_slowtest: how long open takes
    std::atomic<int> clone_delay_us{0};    // stream_cachetest: pause per 16-byte fill
};
test_settings& settings();

// Records notifications in order, with the thread they came on.
class recording_callback : public engine::player_callback {
public:
    void on_opened() override { add("opened"); }
    void on_open_failed() override { add("open_failed"); }
    void on_playing() override { add("playing"); }
    void on_paused() override { add("paused"); }
    void on_stopped() override { add("stopped"); }
    void on_closed() override { add("closed"); }
    void on_thread_exit() override { add("thread_exit"); }
    void on_buffering() override { add("buffering"); }

    // Waits until `event` has been seen `times` times; false on time-out.
    bool wait_for(const std::string& event, int times = 1, int timeout_ms = 5000);
    std::vector<std::string> events();
    // Events other than "buffering", in order.
    std::vector<std::string> main_events();
    int count(const std::string& event);
    void clear();
    bool all_on_one_thread_other_than(std::thread::id caller);

private:
    void add(const std::string& event);
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

}  // namespace engine_test
