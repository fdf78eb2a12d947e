// Records what the private PulseAudio daemon's null sink plays, through its
// monitor source, with the daemon's own recorder (parec), finds the
// stretches of sound in a recording, and asks the daemon (pactl) which
// streams this process has and whether they are paused.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace engine_test {

class MonitorRecorder {
public:
    ~MonitorRecorder();
    // Starts recording 44100 Hz 16-bit stereo into `path`; returns once sound
    // (silence at first) is arriving. The recorder asks for 20 ms of latency,
    // or with `own_latency` takes its own, as a user's recording would.
    bool Start(const std::string& path, bool own_latency = false);
    // Stops the recorder, once it has taken what the sink played until now,
    // and reads what it took.
    bool Stop(orvo_test::Pcm16* out);

private:
    pid_t pid_ = -1;
    uint32_t started_ = 0;  // tick of the recorder's start
    std::string path_;
};

struct Stretch {
    double start = 0;  // seconds into the recording
    double end = 0;
    double length() const { return end - start; }
};

// Stretches where channel 0 is louder than `threshold` (RMS, full scale 1) in
// 10 ms windows; quiet gaps shorter than 50 ms do not split a stretch.
std::vector<Stretch> SoundStretches(const orvo_test::Pcm16& pcm, double threshold);

// Marker tracks, 44100 Hz 16-bit stereo at half scale: a 0.3 s 1500 Hz head,
// `body_seconds` of 440 Hz and a 0.3 s 1000 Hz tail. Heard whole, a head or
// tail lasts kMarkerSeconds in a recording; a cut one is shorter.
constexpr double kMarkerSeconds = 0.3;
constexpr double kHeadHz = 1500;
constexpr double kBodyHz = 440;
constexpr double kTailHz = 1000;
void WriteMarkerWav(const std::string& path, double body_seconds);

// Stretches where channel 0 holds a tone of `hz` at more than half the
// markers' amplitude, judged in a 10 ms window around each frame.
std::vector<Stretch> ToneStretches(const orvo_test::Pcm16& pcm, double hz);

// A stream the daemon plays: its index, and "yes" or "no" when corked.
struct ServerStream {
    int id = -1;
    std::string corked;
};

// The daemon's streams that belong to process `pid`, in its order.
std::vector<ServerStream> ServerStreams(pid_t pid);

// The "Corked" answers ("yes" or "no") of the daemon's streams that belong
// to process `pid`, in the daemon's order; empty when it has none. In this
// process, the streams of ended tracks that still linger go first.
std::vector<std::string> CorkedStates(pid_t pid);

}  // namespace engine_test
