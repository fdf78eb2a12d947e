// The spectrum capture: the FFT against a direct transform, the peak of a
// tone, and how the buffered second follows the times asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/spectrum_capture.h"
#include "engine/spectrum_fft.h"

using engine::spectrum_capture;
using engine::spectrum_fft;
using engine::spectrum_frame;

namespace {

// Interleaved 16-bit stereo: `left` Hz on channel 0, `right` Hz on channel 1.
std::vector<uint8_t> Stereo(double seconds, double left, double right, int rate = 44100) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<uint8_t> bytes(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        const int16_t l = static_cast<int16_t>(16000 * std::sin(2 * M_PI * left * i / rate));
        const int16_t r = static_cast<int16_t>(16000 * std::sin(2 * M_PI * right * i / rate));
        bytes[4 * i] = static_cast<uint8_t>(l & 0xFF);
        bytes[4 * i + 1] = static_cast<uint8_t>((l >> 8) & 0xFF);
        bytes[4 * i + 2] = static_cast<uint8_t>(r & 0xFF);
        bytes[4 * i + 3] = static_cast<uint8_t>((r >> 8) & 0xFF);
    }
    return bytes;
}

int Peak(const int16_t* magnitudes) { return static_cast<int>(std::max_element(magnitudes, magnitudes + 256) - magnitudes); }

}  // namespace

TEST(SpectrumFft, MatchesADirectTransform) {
    std::vector<int16_t> x(512);
    for (int i = 0; i < 512; ++i)
        x[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 37 * i / 512.0) + 4000 * std::cos(2 * M_PI * 101 * i / 512.0) +
                                    ((i * 7919) % 2001) - 1000);
    int16_t fast[256];
    spectrum_fft().magnitudes(x.data(), fast);
    for (int k = 1; k <= 256; ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < 512; ++n) {
            re += x[n] * std::cos(2 * M_PI * k * n / 512.0);
            im -= x[n] * std::sin(2 * M_PI * k * n / 512.0);
        }
        double power = re * re + im * im;
        if (k == 256) power *= 0.25;
        EXPECT_NEAR(fast[k - 1], static_cast<int>(std::sqrt(power)) >> 8, 1) << "bin " << k;
    }
    EXPECT_EQ(Peak(fast), 36);  // bin 37
}

TEST(SpectrumFft, LoudestSoundStaysInSixteenBits) {
    // A full-scale square wave of one period: its fundamental is 4 / pi
    // times louder than a sine's.
    std::vector<int16_t> x(512);
    for (int i = 0; i < 512; ++i) x[i] = i < 256 ? 32767 : -32768;
    int16_t m[256];
    spectrum_fft().magnitudes(x.data(), m);
    EXPECT_EQ(m[0], 32767);
    for (int i = 0; i < 256; ++i) EXPECT_GE(m[i], 0) << i;
}

TEST(SpectrumCapture, ToneOfEachChannelPeaksInItsBin) {
    spectrum_capture capture;
    ASSERT_EQ(capture.configure(2, 44100, 16), 1);
    const auto pcm = Stereo(0.5, 440, 1000);
    ASSERT_EQ(capture.feed(pcm.data(), static_cast<int>(pcm.size())), 1);
    spectrum_frame f{};
    ASSERT_EQ(capture.frame(&f, 0.1), 1);
    // Bin k + 1 holds (k + 1) * 44100 / 512 Hz: 440 Hz lies in bin 5, 1000 Hz in bin 12.
    EXPECT_EQ(Peak(f.magnitudes[0]) + 1, std::lround(440 * 512 / 44100.0));
    EXPECT_EQ(Peak(f.magnitudes[1]) + 1, std::lround(1000 * 512 / 44100.0));
    // The samples are those at 0.1 s.
    const size_t at = 4410 * 4;
    EXPECT_EQ(f.samples[0][0], static_cast<int16_t>(pcm[at] | (pcm[at + 1] << 8)));
    EXPECT_EQ(f.samples[1][0], static_cast<int16_t>(pcm[at + 2] | (pcm[at + 3] << 8)));
    EXPECT_EQ(f.timestamp, 1000000);
}

TEST(SpectrumCapture, NeedsFiveHundredTwelveFramesAfterTheTime) {
    spectrum_capture capture;
    spectrum_frame f{};
    EXPECT_EQ(capture.frame(&f, 0.0), 0);  // not configured
    EXPECT_EQ(capture.feed(nullptr, 4), 0);
    ASSERT_EQ(capture.configure(2, 44100, 16), 1);
    const auto pcm = Stereo(0.1, 440, 440);
    capture.feed(pcm.data(), 2047);
    EXPECT_EQ(capture.frame(&f, 0.0), 0);
    capture.feed(pcm.data() + 2047, 1);
    EXPECT_EQ(capture.frame(&f, 0.0), 1);
}

TEST(SpectrumCapture, TimesBeforeAndBeyondTheBuffer) {
    spectrum_capture capture;
    ASSERT_EQ(capture.configure(2, 44100, 16), 1);
    const auto pcm = Stereo(0.2, 440, 440);
    spectrum_frame f{};

    capture.set_clock(12.5);
    capture.feed(pcm.data(), static_cast<int>(pcm.size()));
    ASSERT_EQ(capture.frame(&f, 12.5), 1);
    EXPECT_EQ(f.timestamp, 125000000);
    // Before the clock: the oldest samples.
    ASSERT_EQ(capture.frame(&f, 12.0), 1);
    EXPECT_EQ(f.samples[0][0], 0);
    EXPECT_EQ(f.timestamp, 120000000);

    // Beyond the buffered sound: nothing, and the buffer is emptied ...
    EXPECT_EQ(capture.frame(&f, 20.0), 0);
    EXPECT_EQ(capture.frame(&f, 20.0), 0);
    // ... until 512 frames of new sound arrive.
    capture.feed(pcm.data(), 2048);
    EXPECT_EQ(capture.frame(&f, 20.0), 1);

    // After a seek nothing until new sound is fed.
    capture.set_clock(3.0);
    EXPECT_EQ(capture.frame(&f, 3.0), 0);
    capture.feed(pcm.data(), 4096);
    EXPECT_EQ(capture.frame(&f, 3.0), 1);

    // A time far away is no overflow.
    EXPECT_EQ(capture.frame(&f, 1e12), 0);
    EXPECT_EQ(capture.frame(&f, -1e12), 0);

    capture.empty();
    capture.feed(pcm.data(), 4096);
    EXPECT_EQ(capture.frame(&f, 1e12), 0);
}

TEST(SpectrumCapture, FeedKeepsTheLastSecond) {
    spectrum_capture capture;
    ASSERT_EQ(capture.configure(2, 44100, 16), 1);
    const auto first = Stereo(1.0, 440, 440);
    const auto second = Stereo(0.5, 3000, 3000);
    capture.feed(first.data(), static_cast<int>(first.size()));
    capture.feed(second.data(), static_cast<int>(second.size()));
    // Half of the first second was dropped: the clock moved on by 0.5 s, so
    // time 1.0 is where the second tone begins.
    spectrum_frame f{};
    ASSERT_EQ(capture.frame(&f, 1.0), 1);
    EXPECT_EQ(Peak(f.magnitudes[0]) + 1, std::lround(3000 * 512 / 44100.0));
}

TEST(SpectrumCapture, ReadsTheSamplesOfEachTimeWhileSoundStreamsThrough) {
    // Channel 0 counts the frames, so each frame shows where it was read; at
    // this rate the times read (sixteenths of a second) are exact.
    constexpr int kRate = 32768;
    const auto counting = [](int first, int frames) {
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4, 0);
        for (int i = 0; i < frames; ++i) {
            const uint16_t v = static_cast<uint16_t>((first + i) & 0x7FFF);
            bytes[4 * static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
            bytes[4 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(v >> 8);
        }
        return bytes;
    };
    struct Case {
        const char* what;
        int chunk_frames;  // fed at a time
        int ahead_frames;  // how far the feeding runs ahead of the time read (the
                           // pieces and this stay within the second kept)
    };
    const Case cases[] = {
        {"small pieces just ahead", 1024, 2048},
        {"large pieces far ahead", 8192, 20000},
        {"up to the whole second ahead", 2000, 30700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spectrum_capture capture;
        ASSERT_EQ(capture.configure(2, kRate, 16), 1);
        int fed = 0;
        spectrum_frame f{};
        for (int read = 0; read < 5 * kRate; read += kRate / 16) {
            while (fed < read + c.ahead_frames) {
                const auto piece = counting(fed, c.chunk_frames);
                capture.feed(piece.data(), static_cast<int>(piece.size()));
                fed += c.chunk_frames;
            }
            ASSERT_EQ(capture.frame(&f, static_cast<double>(read) / kRate), 1) << read;
            EXPECT_EQ(f.samples[0][0], read & 0x7FFF) << read;
            EXPECT_EQ(f.samples[0][255], (read + 255) & 0x7FFF) << read;
        }
    }
}
