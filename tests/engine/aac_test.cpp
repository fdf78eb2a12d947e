// The ADTS parser and the AAC decoder on files ffmpeg wrote: format, the tone
// through the player, seeking, 5.1 to stereo, and files that are not ADTS.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decoders/decoder_aac.h"
#include "engine/parsers/demux_aac.h"
#include "engine/player_impl.h"
#include "tests/engine/parser_harness.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::opened_file;
using orvo_test::MediaPath;

bool open_aac(opened_file& f, const std::string& path) { return f.open(path, std::make_unique<demux_aac>()); }

void expect_tone(const std::vector<int16_t>& pcm, int channels, int rate, double seconds, double rms) {
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.1);
    ASSERT_GT(frames, static_cast<size_t>(rate / 2));
    for (int c = 0; c < channels; ++c) {
        const size_t mid = frames / 2 - 4096;
        EXPECT_NEAR(orvo_test::DominantFrequency(pcm, channels, c, rate, 200, 2000, mid), 440.0, 2.0);
        if (rms > 0) {
            EXPECT_NEAR(orvo_test::Rms(pcm, channels, c, mid, 8192), rms, 0.02);
        }
    }
}

TEST(AacParser, FormatOfAnAdtsStream) {
    opened_file f;
    ASSERT_TRUE(open_aac(f, MediaPath("aac_44k_stereo.aac")));
    audio_header* sh = f.header();
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->format, static_cast<uint32_t>('M' | 'P' << 8 | '4' << 16 | 'A' << 24));
    EXPECT_EQ(sh->codec_id, 0x15002);
    EXPECT_EQ(sh->sample_rate, 44100);
    EXPECT_EQ(sh->channels, 2);
    EXPECT_EQ(f.parser->get_length(), 0.0) << "ADTS carries no length";
    EXPECT_EQ(f.parser->get_tag("Title"), nullptr);
}

TEST(AacDecoder, DecodesTheToneAndMixesSurroundToStereo) {
    struct tone_case {
        const char* file;
        double seconds;
        double rms;  // 0: not checked (the encoder's upmix sets the level)
    };
    for (const tone_case& c : {tone_case{"aac_44k_stereo.aac", 3.0, 0.5 / std::sqrt(2.0)},
                               tone_case{"aac_44k_51.aac", 1.0, 0.0}}) {
        SCOPED_TRACE(c.file);
        opened_file f;
        ASSERT_TRUE(open_aac(f, MediaPath(c.file)));
        decoder_aac decoder;
        ASSERT_EQ(decoder.preinit(f.header()), 1);
        ASSERT_EQ(decoder.init({}), 1);
        EXPECT_EQ(f.header()->channels, 2);
        EXPECT_EQ(f.header()->sample_rate, 44100);
        EXPECT_EQ(f.header()->out_bytes_per_sec, 4 * 44100);
        const auto pcm = engine_test::drain(decoder, f.header());
        expect_tone(pcm, 2, 44100, c.seconds, c.rms);
        decoder.uninit();
    }
}

TEST(AacDecoder, DeclinesOtherStreams) {
    audio_header sh;
    decoder_aac decoder;
    sh.codec_id = 0x15001;
    EXPECT_EQ(decoder.preinit(&sh), 0);
}

TEST(AacParser, SeekSkipsFramesAndGoesBack) {
    opened_file f;
    ASSERT_TRUE(open_aac(f, MediaPath("aac_44k_stereo.aac")));
    audio_header* sh = f.header();
    decoder_aac decoder;
    ASSERT_EQ(decoder.preinit(sh), 1);
    ASSERT_EQ(decoder.init({}), 1);
    std::vector<uint8_t> buf(0x10000);
    ASSERT_GT(decoder.decode(buf.data(), 4096, 0x10000), 0);

    ASSERT_EQ(f.parser->seek(2.0f, 0.0f, seek_absolute), 1);
    EXPECT_NEAR(sh->pts, 2.0, 0.05);
    sh->resync = true;
    const auto rest = engine_test::drain(decoder, sh);
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2 / 44100, 3.0 - sh->pts, 0.1);

    ASSERT_EQ(f.parser->seek(-100.0f, 0.0f, 0), 1);
    EXPECT_EQ(sh->pts, 0.0) << "not before the start";
    ASSERT_EQ(f.parser->seek(1.0f, 0.0f, 0), 1);
    EXPECT_NEAR(sh->pts, 1.0, 0.05);
    decoder.uninit();
}

TEST(AacParser, RefusesWhatIsNotEightFramesOfAdts) {
    const std::string dir = orvo_test::TempDir("engine_aac_refused");
    const std::string good = orvo_test::ReadFileBytes(MediaPath("aac_44k_stereo.aac"));
    // The offset just past frame n.
    auto frames_end = [&](int n) {
        size_t pos = 0;
        for (int i = 0; i < n; ++i) {
            const auto* b = reinterpret_cast<const uint8_t*>(good.data() + pos);
            pos += ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
        }
        return pos;
    };
    std::string zero_length = good;
    for (size_t i = 0; i + 7 < zero_length.size(); ++i)
        if (static_cast<uint8_t>(zero_length[i]) == 0xFF && (static_cast<uint8_t>(zero_length[i + 1]) & 0xF6) == 0xF0) {
            zero_length[i + 3] = static_cast<char>(zero_length[i + 3] & ~3);
            zero_length[i + 4] = 0;
            zero_length[i + 5] = static_cast<char>(zero_length[i + 5] & 0x1F);
        }
    struct refusal {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const std::vector<refusal> cases = {
        {"eight frames", good.substr(0, frames_end(8)), true},
        {"seven frames", good.substr(0, frames_end(7)), false},
        {"eight frames after 25 KB of junk", std::string(25000, '\x11') + good.substr(0, frames_end(8)), true},
        {"eight frames pushed past 32 KB", std::string(31000, '\x11') + good.substr(0, frames_end(8)), false},
        {"frame lengths of 0", zero_length, false},
        {"an MP3 frame header", std::string("\xFF\xFB\x90\x64", 4) + std::string(4000, '\0'), false},
        {"empty", std::string(), false},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/x.aac";
        orvo_test::WriteFileBytes(path, c.bytes);
        opened_file f;
        EXPECT_EQ(open_aac(f, path), c.opens);
    }
}

TEST(AacPlayer, PlaysTheToneThroughThePlayer) {
    engine_test::fast_test_output();
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    ASSERT_EQ(player.open(MediaPath("aac_44k_stereo.aac").c_str(), "test_out"), 1);
    ASSERT_TRUE(cb.wait_for("opened"));
    ASSERT_EQ(player.play(), 1);
    ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
    const std::vector<int16_t> pcm = engine_test::taken_pcm();
    expect_tone(pcm, 2, 44100, 3.0, 0.5 / std::sqrt(2.0));
    player.shutdown();
}

}  // namespace
}  // namespace engine
