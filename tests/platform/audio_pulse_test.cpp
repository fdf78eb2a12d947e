// The PulseAudio playback stream against the private daemon's null sink,
// which plays in real time, and against a server that is not there; and an
// ALSA device on the daemon through ALSA's PulseAudio plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "platform/audio/alsa_pcm.h"
#include "platform/audio/lingering_close.h"
#include "platform/audio/pulse_stream.h"
#include "platform/tick.h"
#include "tests/engine/monitor_recorder.h"

using engine_test::ServerStreams;
using platform::AlsaPcm;
using platform::PcmFormat;
using platform::PulseStream;
using platform::SampleFormat;

namespace {
constexpr PcmFormat kFormat{44100, 2, SampleFormat::S16LE};
constexpr size_t kSecond = 176400;

template <typename F>
bool WaitUntil(F done, uint32_t timeout_ms = 20000) {
    const uint32_t start = platform::GetTickCount();
    while (!done()) {
        if (platform::TickDiff(platform::GetTickCount(), start) >= timeout_ms) return false;
        platform::Sleep(5);
    }
    return true;
}

std::vector<int16_t> Tone(double seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 44100) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i)
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return s;
}
}  // namespace

TEST(PulseStream, HoldsOneSecondAndPlaysInRealTime) {
    PulseStream s;
    ASSERT_TRUE(s.Open(kFormat, kSecond, "test")) << s.LastError();
    EXPECT_TRUE(s.IsPaused());
    const size_t room = s.WritableBytes();
    EXPECT_GE(room, kSecond * 9 / 10);
    EXPECT_LE(room, kSecond + 4096);
    const auto tone = Tone(2.0);
    const size_t taken = s.Write(tone.data(), tone.size() * 2);
    EXPECT_EQ(taken, room / 4 * 4);  // fewer bytes than offered when full
    EXPECT_FALSE(s.IsPaused());
    EXPECT_LT(s.WritableBytes(), kSecond / 10);
    platform::Sleep(300);
    const double latency = s.LatencySeconds();
    EXPECT_GT(latency, 0.4);
    EXPECT_LT(latency, 1.0);

    // Paused, the queue stays where it is.
    s.Pause();
    EXPECT_TRUE(s.IsPaused());
    const double held = s.LatencySeconds();
    platform::Sleep(300);
    EXPECT_NEAR(s.LatencySeconds(), held, 0.05);

    // The next write plays again.
    EXPECT_EQ(s.Write(tone.data(), 0), 0u);
    s.Write(tone.data(), 4);
    EXPECT_FALSE(s.IsPaused());
    platform::Sleep(300);
    EXPECT_LT(s.LatencySeconds(), held - 0.1);

    // Reset drops the queue: room for a whole second again.
    s.Reset();
    EXPECT_TRUE(s.IsPaused());
    EXPECT_LT(s.LatencySeconds(), 0.05);
    platform::Sleep(50);
    EXPECT_GE(s.WritableBytes(), kSecond * 9 / 10);
}

TEST(PulseStream, DrainWaitsForTheQueuedSound) {
    PulseStream s;
    ASSERT_TRUE(s.Open(kFormat, kSecond, "test")) << s.LastError();
    const auto tone = Tone(0.5);
    ASSERT_EQ(s.Write(tone.data(), tone.size() * 2), tone.size() * 2);
    s.Pause();  // a paused stream is played out too
    const uint32_t start = platform::GetTickCount();
    EXPECT_TRUE(s.Drain(3000));
    const uint32_t took = platform::TickDiff(platform::GetTickCount(), start);
    EXPECT_GT(took, 300u);
    EXPECT_LT(took, 2000u);
}

// A track change: the stream of the track that ended stays, silent, on the
// sink until the next track's stream plays, so that the sink never relaxes
// to its longest latency and renders silence ahead in between.
TEST(PulseStream, AClosedStreamStaysOnTheSinkUntilTheNextOnePlays) {
    const auto tone = Tone(0.2);
    PulseStream ended;
    ASSERT_TRUE(ended.Open(kFormat, kSecond, "test")) << ended.LastError();
    ASSERT_GT(ended.Write(tone.data(), tone.size() * 2), 0u);
    ended.Close();
    EXPECT_FALSE(ended.IsOpen());
    EXPECT_EQ(platform::LingeringCount(), 1);

    PulseStream next;
    ASSERT_TRUE(next.Open(kFormat, kSecond, "test")) << next.LastError();
    ASSERT_GT(next.Write(tone.data(), tone.size() * 2), 0u);
    const uint32_t start = platform::GetTickCount();
    while (platform::LingeringCount() > 0 && platform::TickDiff(platform::GetTickCount(), start) < 20000)
        platform::Sleep(5);
    EXPECT_EQ(platform::LingeringCount(), 0);

    // A stream that never connected has nothing to keep.
    PulseStream never;
    never.Close();
    EXPECT_EQ(platform::LingeringCount(), 0);
}

// A track's end: a stream run down to its tail is neither stopped nor
// flushed, which would make the server take back what its sink had mixed
// ahead (a sink being recorded loses it). The next track of its format goes
// on in the same server stream; one of another format gets a stream of its
// own once the held tail has played.
TEST(PulseStream, AStreamAtItsTailGoesOnIntoTheNextTrackOfItsFormat) {
    const auto tone = Tone(0.4);
    const size_t bytes = tone.size() * 2;
    PulseStream ended;
    ASSERT_TRUE(ended.Open(kFormat, kSecond, "test")) << ended.LastError();
    ASSERT_EQ(ended.Write(tone.data(), bytes), bytes);
    ASSERT_TRUE(WaitUntil([&] { return ended.LatencySeconds() < 0.1; }));
    ended.Reset();
    EXPECT_FALSE(ended.IsPaused()) << "the tail plays on";
    const auto first = ServerStreams(getpid());
    ASSERT_EQ(first.size(), 1u);
    ended.Close();

    PulseStream next;
    ASSERT_TRUE(next.Open(kFormat, kSecond, "test")) << next.LastError();
    EXPECT_FALSE(next.IsPaused());
    EXPECT_EQ(platform::LingeringCount(), 0);
    const auto same = ServerStreams(getpid());
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].id, first[0].id);
    EXPECT_EQ(same[0].corked, "no");

    ASSERT_EQ(next.Write(tone.data(), bytes), bytes);
    ASSERT_TRUE(WaitUntil([&] { return next.LatencySeconds() < 0.1; }));
    next.Close();
    PulseStream other;
    ASSERT_TRUE(other.Open(PcmFormat{48000, 2, SampleFormat::S16LE}, 192000, "test")) << other.LastError();
    const auto own = ServerStreams(getpid());
    ASSERT_EQ(own.size(), 1u) << "the held tail went before the new stream";
    EXPECT_NE(own[0].id, first[0].id);
}

TEST(PulseStream, MissingServerFailsAtOnce) {
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string keep = saved ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/orvo-no-server", 1);
    PulseStream s;
    const uint32_t start = platform::GetTickCount();
    EXPECT_FALSE(s.Open(kFormat, kSecond, "test"));
    EXPECT_LT(platform::TickDiff(platform::GetTickCount(), start), 2000u);
    EXPECT_FALSE(s.LastError().empty());
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.Write("abcd", 4), 0u);
    if (saved)
        setenv("PULSE_SERVER", keep.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

// Through ALSA's plug-in every opened device is a new stream on the server,
// and a new stream is heard only after the sink's latency (up to two
// seconds). A device that ran down to a track's tail therefore hands its
// stream to the next track of the same format; one stopped mid-track does not.
namespace {

std::vector<int> OwnStreamIds() {
    std::vector<int> ids;
    for (const auto& s : ServerStreams(getpid())) ids.push_back(s.id);
    return ids;
}

// Opens "pulse" with the wave output's sizes and writes `seconds` of tone.
void OpenAndPlay(AlsaPcm& pcm, const PcmFormat& format, double seconds) {
    ASSERT_TRUE(pcm.Open("pulse", format, 73728, 4608)) << pcm.LastError();
    std::vector<int16_t> tone = Tone(seconds);
    tone.resize(static_cast<size_t>(seconds * format.rate) * 2);
    size_t written = 0;
    const size_t bytes = tone.size() * 2;
    ASSERT_TRUE(WaitUntil([&] {
        written += pcm.Write(reinterpret_cast<const uint8_t*>(tone.data()) + written, bytes - written);
        return written == bytes;
    }));
}

// Waits until less than a tenth of a second is left, as the player does at
// a track's end.
void RunDown(AlsaPcm& pcm) {
    ASSERT_TRUE(WaitUntil([&] { return pcm.QueuedBytes() < pcm.Format().BytesPerSecond() / 10; }));
}

}  // namespace

TEST(AlsaPcmOnServer, ATrackAtItsTailHandsItsStreamToTheNextOfItsFormat) {
    {
        AlsaPcm ended;
        OpenAndPlay(ended, kFormat, 0.4);
        const std::vector<int> first = OwnStreamIds();
        ASSERT_EQ(first.size(), 1u);
        RunDown(ended);
        ended.Reset();  // the player stops at the end, then opens the next
        ended.Close();
        AlsaPcm next;
        OpenAndPlay(next, kFormat, 0.4);
        EXPECT_EQ(OwnStreamIds(), first) << "one stream across the change";

        // Stopped mid-track, the device goes at once, its queue unheard.
        next.Close();
        EXPECT_EQ(platform::LingeringCount(), 0);
        EXPECT_TRUE(WaitUntil([] { return OwnStreamIds().empty(); }));
    }
    {
        // Another format needs a stream of its own; the held one goes at once.
        AlsaPcm ended;
        OpenAndPlay(ended, kFormat, 0.4);
        const std::vector<int> first = OwnStreamIds();
        RunDown(ended);
        ended.Close();
        AlsaPcm next;
        OpenAndPlay(next, PcmFormat{48000, 2, SampleFormat::S16LE}, 0.4);
        const std::vector<int> now = OwnStreamIds();
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now, first);
    }
    {
        // With no track after it, the held stream goes once its tail played.
        AlsaPcm last;
        OpenAndPlay(last, kFormat, 0.4);
        RunDown(last);
        last.Close();
        EXPECT_EQ(platform::LingeringCount(), 1);
        EXPECT_TRUE(WaitUntil([] { return platform::LingeringCount() == 0; }));
        EXPECT_TRUE(OwnStreamIds().empty());
    }
}
