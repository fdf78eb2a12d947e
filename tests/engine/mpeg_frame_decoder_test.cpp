// The frame decoder against reference decoders (mpg123, and madplay as a
// second opinion) by the ISO/IEC 11172-4 full-accuracy bound, on encoder
// output and on hand-built intensity-stereo and mixed-block streams; and its
// behaviour on damaged and unsupported input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/decoders/mpeg_frame_decoder.h"
#include "engine/decoders/mpeg_kernels.h"
#include "tests/engine/mpeg_frame_builder.h"
#include "tests/support/test_support.h"

namespace {

using engine::mpeg_frame_decoder;
using engine::mpeg_header;

// ISO/IEC 11172-4 full accuracy, on samples as fractions of full scale.
const double kMaxRms = std::pow(2.0, -15) / std::sqrt(12.0);
const double kMaxAbs = std::pow(2.0, -14);

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string s = orvo_test::ReadFileBytes(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Splits a stream into frames by their headers (after a leading ID3v2 tag)
// and decodes each; the interleaved samples of all frames.
std::vector<float> DecodeAll(const std::vector<uint8_t>& d, int* channels = nullptr) {
    std::vector<float> out;
    size_t p = 0;
    if (d.size() > 10 && std::memcmp(d.data(), "ID3", 3) == 0)
        p = 10 + ((d[6] & 0x7Fu) << 21 | (d[7] & 0x7Fu) << 14 | (d[8] & 0x7Fu) << 7 | (d[9] & 0x7Fu));
    mpeg_frame_decoder dec;
    float buf[mpeg_frame_decoder::kMaxSamples];
    while (p + 4 <= d.size()) {
        mpeg_header h;
        if (!engine::parse_mpeg_header(&d[p], &h)) {
            ++p;
            continue;
        }
        const size_t len = std::min(static_cast<size_t>(h.frame_bytes), d.size() - p);
        int n = 0;
        if (dec.decode(&d[p], len, buf, mpeg_frame_decoder::kMaxSamples, &n)) out.insert(out.end(), buf, buf + n);
        if (channels) *channels = h.channels;
        p += static_cast<size_t>(h.frame_bytes);
    }
    return out;
}

// mpg123's floating-point output, gapless trimming off.
std::vector<float> Mpg123(const std::string& path) {
    const std::string raw = path + ".mpg123.f32";
    const std::string cmd = "mpg123 -q -e f32 --no-gapless -O '" + raw + "' '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    const std::string s = orvo_test::ReadFileBytes(raw);
    std::vector<float> v(s.size() / 4);
    std::memcpy(v.data(), s.data(), v.size() * 4);
    std::remove(raw.c_str());
    return v;
}

// madplay's 24-bit output, dither off, as fractions of full scale.
std::vector<float> Madplay(const std::string& path, int channels) {
    const std::string raw = path + ".madplay.s24";
    // -S keeps both channels of a dual-channel stream.
    const std::string cmd = std::string("madplay -q -d -b 24 ") + (channels == 2 ? "-S " : "") + "-o 'raw:" + raw +
                            "' '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    const std::string s = orvo_test::ReadFileBytes(raw);
    std::vector<float> v(s.size() / 3);
    for (size_t i = 0; i < v.size(); ++i) {
        const auto* b = reinterpret_cast<const uint8_t*>(s.data() + 3 * i);
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 | static_cast<uint32_t>(b[1]) << 16 |
                                         static_cast<uint32_t>(b[2]) << 24) >> 8;
        v[i] = static_cast<float>(x / 8388608.0);
    }
    std::remove(raw.c_str());
    return v;
}

struct difference {
    double rms = 0;
    double max = 0;
};

difference Compare(const std::vector<float>& ours, const std::vector<float>& ref) {
    difference d;
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const double e = static_cast<double>(ours[i]) - ref[i];
        sum += e * e;
        d.max = std::max(d.max, std::fabs(e));
    }
    d.rms = ours.empty() ? 0 : std::sqrt(sum / static_cast<double>(ours.size()));
    return d;
}

// The decode paths this processor runs, by the names the decoder's
// ORVO_MPEG_KERNELS variable takes.
std::vector<std::string> DecodePaths() {
    std::vector<std::string> paths;
    for (const char* name : {"plain", "sse2", "avx2"})
        if (engine::mpeg::kernels_named(name)) paths.emplace_back(name);
    return paths;
}

// Forces one decode path on the decoders made while it lives.
class ForcedPath {
public:
    explicit ForcedPath(const std::string& name) { setenv("ORVO_MPEG_KERNELS", name.c_str(), 1); }
    ~ForcedPath() { unsetenv("ORVO_MPEG_KERNELS"); }
    ForcedPath(const ForcedPath&) = delete;
    ForcedPath& operator=(const ForcedPath&) = delete;
};

void ExpectWithin(const std::vector<float>& ours, const std::vector<float>& ref, const char* judge) {
    ASSERT_EQ(ours.size(), ref.size()) << judge << " gave another number of samples";
    const difference d = Compare(ours, ref);
    EXPECT_LT(d.rms, kMaxRms) << "against " << judge;
    EXPECT_LE(d.max, kMaxAbs) << "against " << judge;
}

// Every decode path the processor runs meets full accuracy against the references.
void ExpectFullAccuracy(const std::string& path, bool with_mpg123, bool with_madplay) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    int channels = 0;
    DecodeAll(bytes, &channels);
    const std::vector<float> ref = with_mpg123 ? Mpg123(path) : std::vector<float>{};
    const std::vector<float> second = with_madplay ? Madplay(path, channels) : std::vector<float>{};
    for (const std::string& name : DecodePaths()) {
        SCOPED_TRACE("decode path " + name);
        ForcedPath forced(name);
        const std::vector<float> ours = DecodeAll(bytes);
        ASSERT_FALSE(ours.empty());
        if (with_mpg123) ExpectWithin(ours, ref, "mpg123");
        if (with_madplay) ExpectWithin(ours, second, "madplay");
    }
}

TEST(MpegHeader, ParsesFrameFactsAndRefusesReservedValues) {
    struct row {
        uint8_t b[4];
        bool ok;
        int version, layer, rate, bitrate, channels, bytes, samples;
    };
    const row rows[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, true, 1, 3, 44100, 128, 2, 417, 1152},   // joint stereo
        {{0xFF, 0xFB, 0x92, 0xC4}, true, 1, 3, 44100, 128, 1, 418, 1152},   // padded, mono
        {{0xFF, 0xFC, 0xA4, 0x00}, true, 1, 2, 48000, 192, 2, 576, 1152},   // layer II with CRC
        {{0xFF, 0xF3, 0x80, 0x40}, true, 2, 3, 22050, 64, 2, 208, 576},     // MPEG-2
        {{0xFF, 0xE3, 0x48, 0xC0}, true, 25, 3, 8000, 32, 1, 288, 576},     // MPEG-2.5
        {{0xFF, 0xFF, 0x40, 0xC0}, true, 1, 1, 44100, 128, 1, 136, 384},    // layer I
        {{0xFF, 0xEB, 0x90, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // reserved version
        {{0xFF, 0xF9, 0x90, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // reserved layer
        {{0xFF, 0xFB, 0x9C, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // reserved sample rate
        {{0xFF, 0xFB, 0x00, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // free format
        {{0xFF, 0xFB, 0xF0, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // bad bit rate
        {{0xFE, 0xFB, 0x90, 0x44}, false, 0, 0, 0, 0, 0, 0, 0},             // no sync
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(r.b[1]) << " " << int(r.b[2]) << " " << int(r.b[3]));
        mpeg_header h;
        ASSERT_EQ(engine::parse_mpeg_header(r.b, &h), r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(h.version, r.version);
        EXPECT_EQ(h.layer, r.layer);
        EXPECT_EQ(h.sample_rate, r.rate);
        EXPECT_EQ(h.bitrate, r.bitrate);
        EXPECT_EQ(h.channels, r.channels);
        EXPECT_EQ(h.frame_bytes, r.bytes);
        EXPECT_EQ(h.samples, r.samples);
        EXPECT_EQ(h.crc, (r.b[1] & 1) == 0);
    }
}

TEST(MpegFrameDecoder, EachDecodePathIsChosenByItsName) {
    const std::vector<std::string> paths = DecodePaths();
#if defined(__x86_64__)
    ASSERT_GE(paths.size(), 2u) << "plain and SSE2 run on every x86-64 processor";
#endif
    for (const std::string& name : paths) {
        ForcedPath forced(name);
        EXPECT_EQ(engine::mpeg::choose_kernels().name, name);
    }
    // An unknown name takes the fastest path rather than failing.
    ForcedPath unknown("mmx");
    EXPECT_EQ(engine::mpeg::choose_kernels().name, paths.back());
}

TEST(MpegFrameDecoder, EncodedStreamsMeetFullAccuracy) {
    const char* files[] = {
        // layer III from lame: channel modes, CBR and VBR, CRC, short blocks
        "l3_cbr128_44k_joint.mp3", "l3_cbr160_44k_stereo.mp3", "l3_cbr160_44k_ms.mp3", "l3_cbr128_44k_dual.mp3",
        "l3_cbr64_44k_mono.mp3", "l3_vbr_44k_joint.mp3", "l3_vbr0_48k_stereo.mp3", "l3_vbr6_44k_dual.mp3",
        "l3_cbr192_48k_joint.mp3", "l3_cbr96_32k_joint.mp3", "l3_crc_44k_joint.mp3", "l3_bursts_44k_joint.mp3",
        // MPEG-2 and MPEG-2.5
        "l3_mpeg2_24k_joint.mp3", "l3_mpeg2_22k_stereo.mp3", "l3_mpeg2_16k_joint.mp3", "l3_bursts_22k_joint.mp3",
        "l3_mpeg25_12k_joint.mp3", "l3_mpeg25_11k_joint.mp3", "l3_mpeg25_8k_mono.mp3", "l3_bursts_8k_mono.mp3",
        // layer II from ffmpeg and twolame: all four MPEG-1 allocation tables and the MPEG-2 one
        "l2_192_44k_stereo.mp2", "l2_256_44k_sweep.mp2", "l2_96_48k_mono.mp2", "l2_128_32k_stereo.mp2",
        "l2_96_24k_stereo.mp2", "l2_64_22k_stereo.mp2", "l2_32_16k_mono.mp2", "l2_twolame_44k_joint.mp2",
        "l2_twolame_48k_dual.mp2", "l2_twolame_32k_mono.mp2", "l2_twolame_44k_mono32.mp2",
        "l2_twolame_22k_crc.mp2"};
    for (const char* f : files) ExpectFullAccuracy(orvo_test::MediaPath(f), true, true);
}

// No Debian encoder writes intensity stereo or mixed blocks, so these streams
// are written bit by bit (random content, valid syntax) and decoded by both
// references. On MPEG-2 intensity stereo in mixed blocks mpg123 departs from
// madplay (by up to 0.07 of full scale); there madplay alone is the judge.
TEST(MpegFrameDecoder, HandBuiltIntensityAndMixedBlocksMeetFullAccuracy) {
    struct named_case {
        const char* name;
        orvo_test::built_stream_options options;
        bool mpg123;
    };
    std::vector<named_case> cases;
    auto add = [&](const char* name, int version, int mode, int ext, bool lng, bool shrt, bool mixed,
                   bool mpg123 = true) {
        orvo_test::built_stream_options s;
        s.version = version;
        s.mode = mode;
        s.mode_ext = ext;
        s.long_blocks = lng;
        s.short_blocks = shrt;
        s.mixed_blocks = mixed;
        s.seed = static_cast<uint32_t>(cases.size() + 7);
        cases.push_back({name, s, mpg123});
    };
    add("is_long_mpeg1", 1, 1, 1, true, false, false);
    add("is_ms_short_mpeg1", 1, 1, 3, false, true, false);
    add("is_ms_all_blocks_mpeg1", 1, 1, 3, true, true, true);
    add("mixed_stereo_mpeg1", 1, 0, 0, false, false, true);
    add("mixed_mono_mpeg1", 1, 3, 0, false, true, true);
    add("is_long_mpeg2", 2, 1, 1, true, false, false);
    add("is_ms_all_blocks_mpeg2", 2, 1, 3, true, true, true, false);
    add("is_ms_short_long_mpeg2", 2, 1, 3, true, true, false);
    add("is_mixed_mpeg25", 25, 1, 1, false, false, true, false);
    add("ms_mixed_mpeg25", 25, 1, 2, true, true, true);
    const std::string dir = orvo_test::TempDir("mpeg_built");
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name + ".mp3";
        const std::vector<uint8_t> bytes = orvo_test::BuildLayer3Stream(c.options);
        orvo_test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        ExpectFullAccuracy(path, c.mpg123, true);
    }
}

TEST(MpegFrameDecoder, LayerOneAndLayerChangeGiveNoSamples) {
    // Layer I, 44.1 kHz, 128 kbit/s: a valid header over silence.
    std::vector<uint8_t> layer1(416, 0);
    layer1[0] = 0xFF;
    layer1[1] = 0xFF;
    layer1[2] = 0x40;
    layer1[3] = 0xC0;
    mpeg_frame_decoder dec;
    float buf[mpeg_frame_decoder::kMaxSamples];
    int n = -1;
    EXPECT_FALSE(dec.decode(layer1.data(), layer1.size(), buf, mpeg_frame_decoder::kMaxSamples, &n));
    EXPECT_EQ(n, 0);

    const auto l3 = ReadBytes(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    const auto l2 = ReadBytes(orvo_test::MediaPath("l2_192_44k_stereo.mp2"));
    mpeg_header h3, h2;
    ASSERT_TRUE(engine::parse_mpeg_header(l3.data(), &h3));
    ASSERT_TRUE(engine::parse_mpeg_header(l2.data(), &h2));
    mpeg_frame_decoder mixed;
    EXPECT_TRUE(mixed.decode(l3.data(), static_cast<size_t>(h3.frame_bytes), buf, 2304, &n));
    EXPECT_EQ(n, 2304);
    EXPECT_FALSE(mixed.decode(l2.data(), static_cast<size_t>(h2.frame_bytes), buf, 2304, &n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(mixed.first_layer(), 3);
    // Too little room for a frame's samples.
    mpeg_frame_decoder small;
    EXPECT_FALSE(small.decode(l3.data(), static_cast<size_t>(h3.frame_bytes), buf, 1152, &n));
}

TEST(MpegFrameDecoder, CrcMismatchGivesSilenceOfTheFrameLength) {
    auto data = ReadBytes(orvo_test::MediaPath("l3_crc_44k_joint.mp3"));
    mpeg_header h;
    ASSERT_TRUE(engine::parse_mpeg_header(data.data(), &h));
    ASSERT_TRUE(h.crc);
    data[4] ^= 0x5A;  // the stored CRC of the first frame
    mpeg_frame_decoder dec;
    float buf[mpeg_frame_decoder::kMaxSamples];
    int n = 0;
    ASSERT_TRUE(dec.decode(data.data(), static_cast<size_t>(h.frame_bytes), buf, 2304, &n));
    ASSERT_EQ(n, 2304);
    for (int i = 0; i < n; ++i) ASSERT_EQ(buf[i], 0.0f);
}

// Damaged frames (bit flips, cuts, garbage) decode to something bounded or
// are refused; never a crash or a read outside the frame (run under ASan).
TEST(MpegFrameDecoder, DamagedFramesAreSurvived) {
    const char* files[] = {"l3_cbr128_44k_joint.mp3", "l3_mpeg2_22k_stereo.mp3", "l3_bursts_44k_joint.mp3",
                           "l2_twolame_44k_joint.mp2", "l2_64_22k_stereo.mp2"};
    std::mt19937 rng(3);
    for (const char* f : files) {
        const auto data = ReadBytes(orvo_test::MediaPath(f));
        mpeg_frame_decoder dec;
        float buf[mpeg_frame_decoder::kMaxSamples];
        size_t p = 0;
        int frames = 0;
        while (p + 4 <= data.size()) {
            mpeg_header h;
            if (!engine::parse_mpeg_header(&data[p], &h)) {
                ++p;
                continue;
            }
            const size_t len = std::min(static_cast<size_t>(h.frame_bytes), data.size() - p);
            // A copy in a buffer of exactly the frame's size, so ASan sees any overrun.
            std::vector<uint8_t> frame(data.begin() + static_cast<long>(p), data.begin() + static_cast<long>(p + len));
            const int kind = frames % 4;
            if (kind == 1) {
                for (int k = 0; k < 8; ++k) {
                    const size_t at = 4 + rng() % (frame.size() - 4);
                    frame[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                }
            } else if (kind == 2) {
                frame.resize(4 + rng() % (frame.size() - 4));
            } else if (kind == 3) {
                for (size_t i = 4; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(rng());
            }
            std::vector<uint8_t> exact(frame);
            int n = 0;
            if (dec.decode(exact.data(), exact.size(), buf, 2304, &n)) {
                ASSERT_EQ(n, h.samples * h.channels);
                for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(buf[i]));
            }
            ++frames;
            p += static_cast<size_t>(h.frame_bytes);
        }
        EXPECT_GT(frames, 10) << f;
    }
}

}  // namespace
