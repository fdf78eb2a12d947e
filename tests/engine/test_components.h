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
#include "tests/engine/recording_callback.h"

namespace engine_test {

// Writes a 16-bit PCM WAV file (format tag 3 writes a float header over the
// same bytes, which the test decoder declines).
void write_wav(const std::string& path, int rate, int channels, double seconds, int format_tag = 1);
// The PCM bytes of a WAV file written by write_wav.
std::string wav_data(const std::string& path);

// A named pipe made for a test. Should code under test wait on it after all,
// the pipe's end releases it, so that the test fails instead of hanging.
struct named_pipe {
    named_pipe(const std::string& dir, const std::string& name);
    ~named_pipe();
    named_pipe(const named_pipe&) = delete;
    named_pipe& operator=(const named_pipe&) = delete;
    // Gives a reader that waits on the pipe the end of the file.
    void release();
    std::string path;
};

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
// Empties the log and lets the test output play 64 times faster than real
// time with a 16 KB device: what the format tests play whole files through.
void fast_test_output();
// What the test output took so far, as 16-bit samples.
std::vector<int16_t> taken_pcm();

struct test_settings {
    std::atomic<int> slow_open_ms{0};      // stream_slowtest: how long open takes
    std::atomic<int> clone_delay_us{0};    // stream_cachetest: pause per 16-byte fill
};
test_settings& settings();


}  // namespace engine_test
