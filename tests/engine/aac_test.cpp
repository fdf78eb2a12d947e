// The ADTS parser and the AAC decoder on files ffmpeg wrote: format, the tone
// through the player, seeking, 5.1 to stereo, and files that are not ADTS.
#include <gtest/gtest.h>

#include <algorithm>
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

// Feeds ADTS files, damaged copies of them and a made-up stream to the AAC parser, and decodes
// what it accepts. Most tests open a file through this helper, then call the decoder's preinit,
// init and drain, with uninit last. The audio header is what parser and decoder share: it carries
// the format, the position in pts and the resync mark. The test with zeros drives the parser by
// hand to count the bytes it reads, and the last test runs the whole chain inside the player.
bool open_aac(opened_file& f, const std::string& path) { return f.open(path, std::make_unique<demux_aac>()); }

// The samples are interleaved 16-bit values. Each channel must hold a 440 Hz tone, and the level
// is compared only when rms is above 0.
void expect_tone(const std::vector<int16_t>& pcm, int channels, int rate, double seconds, double rms) {
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    // An AAC frame of 1024 samples lasts about 23 ms at 44100 Hz, so the tolerance allows some
    // four frames of encoder padding.
    EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.1);
    // This also protects the unsigned subtraction below: with more than 22050 frames, mid is at
    // least 11025 - 4096 = 6929, while a very short result would wrap around.
    ASSERT_GT(frames, static_cast<size_t>(rate / 2));
    for (int c = 0; c < channels; ++c) {
        // The level is measured over 8192 frames centred on the middle, away from the codec's
        // run-in and the padding at the end.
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
    // The first letter sits in the lowest byte, which makes the value 0x4134504D.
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
    // A sine of amplitude 0.5 has an RMS of 0.5 divided by the square root of 2, about 0.354.
    for (const tone_case& c : {tone_case{"aac_44k_stereo.aac", 3.0, 0.5 / std::sqrt(2.0)},
                               tone_case{"aac_44k_51.aac", 1.0, 0.0}}) {
        SCOPED_TRACE(c.file);
        opened_file f;
        ASSERT_TRUE(open_aac(f, MediaPath(c.file)));
        decoder_aac decoder;
        ASSERT_EQ(decoder.preinit(f.header()), 1);
        ASSERT_EQ(decoder.init({}), 1);
        // After init the header describes the decoder's output, not the file, so the 5.1 stream
        // reports two channels as well. Two channels of two bytes make the 4 bytes per frame used
        // below.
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
    // One less than the id the parser sets, so preinit has to return 0 although the rest of the
    // header is untouched.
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
    // Decoding once before the seek leaves the decoder with state from the start of the file, as
    // in real playback.
    ASSERT_GT(decoder.decode(buf.data(), 4096, 0x10000), 0);

    ASSERT_EQ(f.parser->seek(2.0f, 0.0f, seek_absolute), 1);
    EXPECT_NEAR(sh->pts, 2.0, 0.05);
    // The test calls the parser's seek directly, so it has to mark the break itself; otherwise the
    // decoder would take the next packets for a continuation.
    sh->resync = true;
    const auto rest = engine_test::drain(decoder, sh);
    // A seek lands on a frame boundary, so the expected remainder is worked out from the pts
    // reached, not from the 2.0 asked for.
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2 / 44100, 3.0 - sh->pts, 0.1);

    // Without seek_absolute the offset counts from the current position: -100 is held at the
    // start, and the +1 that follows leads to 1.0.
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
            // The 13-bit frame length lies in the low two bits of byte 3, all of byte 4 and the
            // top three bits of byte 5. With 0, 46 and 3 in them it is 46 * 8 + 3 = 371. It
            // includes the header, so adding it reaches the next frame.
            pos += ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
        }
        return pos;
    };
    std::string zero_length = good;
    // A header is known by its twelve sync bits and zero layer bits; the mask ignores the version
    // and protection bits. The bound keeps every byte touched inside the string.
    for (size_t i = 0; i + 7 < zero_length.size(); ++i)
        if (static_cast<uint8_t>(zero_length[i]) == 0xFF && (static_cast<uint8_t>(zero_length[i + 1]) & 0xF6) == 0xF0) {
            // These three lines clear exactly the length bits that frames_end reads and keep the
            // neighbouring bits.
            zero_length[i + 3] = static_cast<char>(zero_length[i + 3] & ~3);
            zero_length[i + 4] = 0;
            zero_length[i + 5] = static_cast<char>(zero_length[i + 5] & 0x1F);
        }
    struct refusal {
        const char* what;
        std::string bytes;
        bool opens;
    };
    // The pairs sit on either side of a limit: eight frames against seven, and junk that leaves
    // them inside the first 32 KB or not. The junk byte 0x11 can never look like a sync. In the
    // MP3 header, 0xFB masked with 0xF6 gives 0xF2, so its layer bits rule it out.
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

// `prefix`, then zeros up to `size` bytes; counts the bytes it served.
class zeros_stream : public stream {
public:
    zeros_stream(std::string prefix, int64_t size) : stream(protocols), prefix_(std::move(prefix)), size_(size) {
        type_ = type_file;
    }
    // The base runs first, so the positions set here stand whatever it did to them.
    int open(const char* url, int* type_out, int flags, const cancel_token& token) override {
        stream::open(url, type_out, flags, token);
        start_pos_ = pos_ = 0;
        end_pos_ = size_;
        eof_ = false;
        return 1;
    }
    int fill_buffer(uint8_t* buf, int size) override {
        // Gives what is left, at most the size asked for, and 0 at the end.
        const int got = static_cast<int>(std::clamp<int64_t>(size_ - pos_, 0, size));
        for (int i = 0; i < got; ++i) {
            const auto at = static_cast<size_t>(pos_ + i);
            buf[i] = at < prefix_.size() ? static_cast<uint8_t>(prefix_[at]) : 0;
        }
        pos_ += got;
        served += got;
        buf_pos_ = 0;
        buf_len_ = got;
        eof_ = pos_ >= size_;
        return got;
    }
    // The buffer is emptied because its bytes belong to the old position. A target out of range is
    // moved to the nearest end and reported as 0: seeking to -5 goes to 0 and fails.
    int seek_long(int64_t pos) override {
        buf_pos_ = buf_len_ = 0;
        pos_ = std::clamp<int64_t>(pos, 0, size_);
        eof_ = pos_ >= size_;
        return pos == pos_ ? 1 : 0;
    }
    int reset(void*) override { return seek(0); }

    // Seeking does not lower this count, so bytes read twice count twice and the limits cover
    // repeated searches too.
    int64_t served = 0;

private:
    // Static, so that it already exists when the constructor hands it to the base class.
    static constexpr const char* protocols[] = {"zeros", nullptr};
    std::string prefix_;
    int64_t size_;
};

// A stream of zeros (a huge file, /dev/zero, an endless body without 0xFF)
// is given up within the probe's bytes, or as soon as the token says so; in
// play, a run of zeros after good frames ends the stream within a few MB.
TEST(AacParser, ZerosEndTheSearchWithinItsBound) {
    constexpr int64_t huge = int64_t{1} << 30;
    // The stream reads ahead by whole buffers, so the bytes served may run past what the parser
    // has looked at.
    constexpr int64_t slack = 4 * stream::buffer_capacity;
    {
        zeros_stream s("", huge);
        s.open("zeros", nullptr, 0, {});
        demux_context ctx(&s, "zeros");
        demux_aac parser;
        EXPECT_EQ(parser.probe(&ctx, {}), 0);
        EXPECT_LE(s.served, demux_aac::probe_bytes + slack);
    }
    {
        zeros_stream s("", huge);
        s.open("zeros", nullptr, 0, {});
        demux_context ctx(&s, "zeros");
        demux_aac parser;
        // The token turns true once more than 8192 bytes were served; the limit below grants
        // another 4096 for the parser to ask it again.
        EXPECT_EQ(parser.probe(&ctx, cancel_token([&s] { return s.served > 8192; })), 0);
        EXPECT_LE(s.served, 8192 + 4096 + slack);
    }
    {
        const std::string good = orvo_test::ReadFileBytes(MediaPath("aac_44k_stereo.aac"));
        zeros_stream s(good.substr(0, 20000), huge);
        s.open("zeros", nullptr, 0, {});
        demux_context ctx(&s, "zeros");
        ctx.movi_end = 0;  // as for a live stream: no known end
        demux_aac parser;
        ASSERT_EQ(parser.probe(&ctx, {}), demux_aac::type_number);
        ASSERT_EQ(parser.open({}), &ctx);
        int packets = 0;
        while (parser.fill_buffer(ctx.audio.get()) == 1) ++packets;
        // The probe accepts a stream only with eight good frames, so at least those must come out
        // as packets.
        EXPECT_GE(packets, 8);
        EXPECT_LE(s.served, 20000 + (int64_t{8} << 20));
    }
}

TEST(AacPlayer, PlaysTheToneThroughThePlayer) {
    engine_test::fast_test_output();
    // Declared before the player, so it is destroyed after it and the pointer given to
    // set_callback stays valid.
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    ASSERT_EQ(player.open(MediaPath("aac_44k_stereo.aac").c_str(), "test_out"), 1);
    // open() returning 1 is not enough: play() has to wait until the callback reports the file as
    // opened.
    ASSERT_TRUE(cb.wait_for("opened"));
    ASSERT_EQ(player.play(), 1);
    ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
    // Taken only after "stopped", when the whole tone has reached the test output.
    const std::vector<int16_t> pcm = engine_test::taken_pcm();
    expect_tone(pcm, 2, 44100, 3.0, 0.5 / std::sqrt(2.0));
    player.shutdown();
}

}  // namespace
}  // namespace engine
