// The ALSA playback PCM on ALSA's "null" device (it swallows sound at once)
// and on devices that cannot be opened.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/alsa_pcm.h"
#include "platform/tick.h"

using platform::AlsaPcm;
using platform::PcmFormat;
using platform::SampleFormat;

namespace {
// Two channels of two bytes make a frame of 4 bytes, the figure behind the remainder check below.
PcmFormat Stereo16(uint32_t rate) { return PcmFormat{rate, 2, SampleFormat::S16LE}; }
}  // namespace

TEST(AlsaPcm, NullDeviceTakesWholeFramesUpToItsBuffer) {
    AlsaPcm pcm;
    ASSERT_TRUE(pcm.Open("null", Stereo16(44100), 73728, 4608)) << pcm.LastError();
    EXPECT_GE(pcm.BufferBytes(), 4608u);
    // More than the 73,728 bytes asked for as buffer, and an odd count, so Write must stop at the
    // buffer's size and at a whole frame.
    std::vector<uint8_t> data(100001, 0);
    const size_t taken = pcm.Write(data.data(), data.size());
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, pcm.BufferBytes());
    EXPECT_EQ(taken % 4, 0u);
    pcm.Pause();
    EXPECT_TRUE(pcm.IsPaused());
    EXPECT_GT(pcm.Write(data.data(), 4096), 0u);  // a write resumes
    EXPECT_FALSE(pcm.IsPaused());
    pcm.Reset();
    EXPECT_EQ(pcm.QueuedBytes(), 0u);
    // With the queue emptied by Reset, Drain has nothing to wait for and must return long before
    // its 2000 ms limit.
    const uint32_t start = platform::GetTickCount();
    EXPECT_TRUE(pcm.Drain(2000));
    EXPECT_LT(platform::TickDiff(platform::GetTickCount(), start), 1000u);
    pcm.Close();
    EXPECT_FALSE(pcm.IsOpen());
    EXPECT_EQ(pcm.Write(data.data(), 4096), 0u);
}

TEST(AlsaPcm, OpensEveryFormatTheOutputsUse) {
    const PcmFormat formats[] = {
        {44100, 2, SampleFormat::S16LE}, {22050, 1, SampleFormat::S16LE}, {48000, 6, SampleFormat::S16LE},
        {8000, 2, SampleFormat::U8},     {96000, 2, SampleFormat::S24LE3},
    };
    for (const PcmFormat& f : formats) {
        AlsaPcm pcm;
        EXPECT_TRUE(pcm.Open("null", f, 73728, 4608)) << f.rate << "/" << f.channels << ": " << pcm.LastError();
        // A hundred whole frames, at most 1200 bytes (six channels of two bytes), which fits even
        // the smaller size passed to Open, so the write must be taken in full.
        std::vector<uint8_t> data(f.FrameBytes() * 100, 0x10);
        EXPECT_EQ(pcm.Write(data.data(), data.size()), data.size());
    }
}

TEST(AlsaPcm, MissingDeviceFailsWithAReason) {
    AlsaPcm pcm;
    EXPECT_FALSE(pcm.Open("orvo_no_such_device", Stereo16(44100), 73728, 4608));
    EXPECT_FALSE(pcm.LastError().empty());
    EXPECT_FALSE(pcm.IsOpen());
    // Queries on a PCM that failed to open must give 0 and not touch a device.
    EXPECT_EQ(pcm.AvailableBytes(), 0u);
}

TEST(AlsaPcm, GainScalesEachChannel) {
    PcmFormat f = Stereo16(44100);
    std::vector<int16_t> s = {10000, -10000, 32767, -32768};
    platform::ApplyGain(f, reinterpret_cast<uint8_t*>(s.data()), s.size() * 2, 0.5f, 0.0f);
    // The left gain is 0.5 and the right 0. 32767 halves to 16383.5 and becomes 16384, so the
    // result is rounded, not cut.
    EXPECT_EQ(s, (std::vector<int16_t>{5000, 0, 16384, 0}));
    f.channels = 1;
    std::vector<int16_t> m = {1000, 2000};
    platform::ApplyGain(f, reinterpret_cast<uint8_t*>(m.data()), m.size() * 2, 0.25f, 1.0f);
    // With one channel the first gain applies to each sample: 1000 × 0.25 = 250, and the 1.0 is
    // ignored.
    EXPECT_EQ(m, (std::vector<int16_t>{250, 500}));
}
