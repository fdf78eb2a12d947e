/*
 * Captures what a sink plays by running parec as a child that writes raw 16-bit stereo to a file,
 * then measures the result. A successful Start is followed by Stop, which ends the child and loads
 * the file as Pcm16; SoundStretches and ToneStretches turn that into time ranges in seconds.
 * WriteMarkerWav makes input whose tones ToneStretches can find again, since both use one
 * amplitude. ServerStreams and CorkedStates instead ask pactl about a process's streams.
 */
#include "tests/engine/monitor_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/audio/lingering_close.h"
#include "platform/tick.h"

extern char** environ;

namespace engine_test {

// Ends and reaps a child that Stop hasn't collected. The guard matters because pid_ is -1 when
// none is running, and kill(-1) would signal every process the user may signal.
MonitorRecorder::~MonitorRecorder() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool MonitorRecorder::Start(const std::string& path, bool own_latency) {
    path_ = path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating drops an earlier capture, whose size would otherwise satisfy the size checks in
    // Start and Stop.
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With own_latency the null pointer in the option's slot ends the list early, so parec picks
    // its own latency.
    const char* argv[] = {"parec",          "-d",           "orvo_null.monitor", "--raw", "--format=s16le",
                          "--rate=44100",   "--channels=2", own_latency ? nullptr : "--latency-msec=20", nullptr};
    // Taken before the spawn, so the byte target in Stop also counts parec's connection time and
    // errs towards waiting longer.
    started_ = platform::GetTickCount();
    const int rc = posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    // The monitor delivers silence as soon as the recorder is connected.
    for (int i = 0; i < 300; ++i) {
        struct stat st {};
        // 8820 bytes are 50 ms at 176400 bytes per second. After about 3 s without them Start
        // fails, but pid_ stays set so the child can still be ended.
        if (stat(path.c_str(), &st) == 0 && st.st_size > 8820) return true;
        usleep(10000);
    }
    return false;
}

bool MonitorRecorder::Stop(orvo_test::Pcm16* out) {
    if (pid_ <= 0) return false;
    // The monitor delivers in real time, but a recorder at its own latency
    // gets it in large pieces: what the sink has played until now is in
    // once the file holds as many seconds as have passed since the start.
    constexpr uint32_t kBytesPerSecond = 44100 * 4;
    const uint32_t now = platform::GetTickCount();
    // After 2500 ms, 441000 bytes are due. The product is widened first because 32 bits would
    // overflow after about 24 s.
    const uint64_t due = static_cast<uint64_t>(platform::TickDiff(now, started_)) * kBytesPerSecond / 1000;
    for (;;) {
        struct stat st {};
        if (stat(path_.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= due) break;
        if (platform::TickDiff(platform::GetTickCount(), now) >= 10000) break;
        usleep(10000);
    }
    kill(pid_, SIGINT);
    int status = 0;
    // The file is read only after the child has exited, so it can't grow during the read.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    const std::string bytes = orvo_test::ReadFileBytes(path_);
    out->rate = 44100;
    out->channels = 2;
    out->samples.resize(bytes.size() / 2);
    std::memcpy(out->samples.data(), bytes.data(), out->samples.size() * 2);
    return true;
}

// Tests whole 10 ms windows, 441 frames at 44100 Hz, and ignores a partial one at the end. Gaps
// under 50 ms are bridged: after a stretch ending at 0.10, a loud window at 0.14 extends it to
// 0.15, while one at 0.16 starts a new stretch.
std::vector<Stretch> SoundStretches(const orvo_test::Pcm16& pcm, double threshold) {
    const size_t window = static_cast<size_t>(pcm.rate) / 100;
    std::vector<Stretch> out;
    for (size_t first = 0; first + window <= pcm.frames(); first += window) {
        if (orvo_test::Rms(pcm.samples, pcm.channels, 0, first, window) <= threshold) continue;
        const double t = static_cast<double>(first) / pcm.rate;
        if (!out.empty() && t - out.back().end < 0.05)
            out.back().end = t + 0.01;
        else
            out.push_back({t, t + 0.01});
    }
    return out;
}

namespace {
constexpr int kMarkerRate = 44100;
// Also sets the detection threshold in ToneStretches, so recordings must be played at unchanged
// volume for the edges to fit.
constexpr double kMarkerAmplitude = 0.5;
}  // namespace

void WriteMarkerWav(const std::string& path, double body_seconds) {
    orvo_test::Pcm16 pcm{kMarkerRate, 2, {}};
    for (const auto& [hz, seconds] : {std::pair{kHeadHz, kMarkerSeconds}, std::pair{kBodyHz, body_seconds},
                                      std::pair{kTailHz, kMarkerSeconds}}) {
        const auto frames = static_cast<size_t>(std::lround(seconds * kMarkerRate));
        for (size_t n = 0; n < frames; ++n) {
            const auto v = static_cast<int16_t>(kMarkerAmplitude * 32767 * std::sin(2 * M_PI * hz * n / kMarkerRate));
            pcm.samples.insert(pcm.samples.end(), {v, v});
        }
    }
    orvo_test::WriteWav(path, pcm);
}

std::vector<Stretch> ToneStretches(const orvo_test::Pcm16& pcm, double hz) {
    const size_t frames = pcm.frames();
    const size_t window = static_cast<size_t>(pcm.rate) / 100;
    std::vector<Stretch> out;
    if (frames < window) return out;
    // Running sums of the channel turned down by the tone: a window's sum is
    // the tone's amplitude there, whatever its phase.
    std::vector<std::complex<double>> sums(frames + 1);
    const double step = 2 * M_PI * hz / pcm.rate;
    for (size_t n = 0; n < frames; ++n)
        sums[n + 1] = sums[n] + std::polar(pcm.samples[n * pcm.channels] / 32768.0, -step * static_cast<double>(n));
    const double half = kMarkerAmplitude / 2;
    bool on = false;
    for (size_t n = 0; n < frames; ++n) {
        // The window is centred on n but held inside the recording: with 441 frames, n = 100 still
        // uses first = 0.
        const size_t first = std::min(n > window / 2 ? n - window / 2 : 0, frames - window);
        const double level = std::abs(sums[first + window] - sums[first]) * 2 / static_cast<double>(window);
        const double t = static_cast<double>(n) / pcm.rate;
        // A window centred on a tone's edge is half filled, so its level there is about 0.25, half
        // of 0.5. Crossing that value therefore marks the edge itself.
        if (level > half && !on) out.push_back({t, t});
        if (level > half) out.back().end = t;
        on = level > half;
    }
    // Shorter than a window: two tones sounding at once, not a marker.
    std::erase_if(out, [](const Stretch& s) { return s.length() < 0.02; });
    return out;
}

std::vector<ServerStream> ServerStreams(pid_t pid) {
    // The C locale keeps pactl's labels in the English that the searches below expect.
    std::unique_ptr<FILE, int (*)(FILE*)> list(popen("LC_ALL=C pactl list sink-inputs 2>/dev/null", "r"), pclose);
    if (!list) return {};
    // The closing quote keeps process 12 from matching 123.
    const std::string owner = "application.process.id = \"" + std::to_string(pid) + "\"";
    std::vector<ServerStream> streams;
    ServerStream reading;  // the stream whose lines are being read
    char buf[512];
    while (std::fgets(buf, sizeof buf, list.get())) {
        const std::string line = buf;
        if (line.rfind("Sink Input #", 0) == 0) reading = ServerStream{std::atoi(line.c_str() + 12), ""};
        if (const size_t at = line.find("Corked: "); at != std::string::npos)
            reading.corked = line.substr(at + 8, line.find_first_of("\r\n", at) - at - 8);
        // The owner line comes after the stream's number and corked state in pactl's listing, so
        // reading is complete when it is stored.
        if (line.find(owner) != std::string::npos) streams.push_back(reading);
    }
    return streams;
}

// For the calling process, lingering streams are closed and given up to 10 s to go, so they don't
// show up among the states. Another process's lingering streams can't be reached from here, so its
// list is read at once.
std::vector<std::string> CorkedStates(pid_t pid) {
    if (pid == getpid()) {
        platform::CloseLingering();
        const uint32_t start = platform::GetTickCount();
        while (platform::LingeringCount() > 0 && platform::TickDiff(platform::GetTickCount(), start) < 10000)
            platform::Sleep(5);
    }
    std::vector<std::string> states;
    for (const ServerStream& s : ServerStreams(pid)) states.push_back(s.corked);
    return states;
}

}  // namespace engine_test
