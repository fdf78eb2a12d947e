// The Ogg parser and the Vorbis decoder on files oggenc wrote: comments as
// tags, length, decoding alone and through the player, replay gain, seeking
// and damaged files.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/decoders/decoder_ogg.h"
#include "engine/parsers/demux_ogg.h"
#include "engine/player_impl.h"
#include "tests/engine/parser_harness.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::opened_file;
using orvo_test::MediaPath;

// Hands `f` a newly made parser on each call, so no parser state carries over between files. A
// false result is an ordinary outcome that several tests expect.
bool open_ogg(opened_file& f, const std::string& path) { return f.open(path, std::make_unique<demux_ogg>()); }

// A 440 Hz tone of peak `amplitude` over `seconds`.
void expect_tone(const std::vector<int16_t>& pcm, double seconds, double amplitude) {
    const int channels = 2, rate = 44100;
    const size_t frames = pcm.size() / channels;
    EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.1);
    // More than 22050 frames puts the middle past frame 11025, so subtracting 4096 below cannot
    // wrap the unsigned value.
    ASSERT_GT(frames, static_cast<size_t>(rate) / 2);
    for (int c = 0; c < channels; ++c) {
        // Measures the 8192 frames around the middle, away from the start and end of the track.
        // Three seconds are 132300 frames, so the window starts at 62054.
        const size_t mid = frames / 2 - 4096;
        EXPECT_NEAR(orvo_test::DominantFrequency(pcm, channels, c, rate, 200, 2000, mid), 440.0, 2.0);
        // A sine's RMS is its peak over the square root of two: a peak of 0.5 gives about 0.354.
        EXPECT_NEAR(orvo_test::Rms(pcm, channels, c, mid, 8192), amplitude / std::sqrt(2.0), 0.02);
    }
}

TEST(OggParser, CommentsLengthAndFormat) {
    opened_file f;
    ASSERT_TRUE(open_ogg(f, MediaPath("vorbis_44k_stereo.ogg")));
    // Title, artist, album and date under the names a list item copies.
    EXPECT_STREQ(f.parser->get_tag("Title"), "测试音");
    EXPECT_STREQ(f.parser->get_tag("Artist"), "测试歌手");
    EXPECT_STREQ(f.parser->get_tag("Album"), "测试专辑");
    EXPECT_STREQ(f.parser->get_tag("Year"), "2024-05-01");
    EXPECT_EQ(f.parser->get_tag("Name"), nullptr);
    EXPECT_EQ(f.parser->get_tag("Creation Date"), nullptr);
    EXPECT_NEAR(f.parser->get_length(), 3.0, 0.001);
    audio_header* sh = f.header();
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->codec_id, 0x16000);
    // The four characters are stored low byte first: 0x76 'v', 0x72 'r', 0x62 'b', 0x73 's'.
    EXPECT_EQ(sh->format, 0x73627276u);  // "vrbs"
    EXPECT_EQ(sh->sample_rate, 44100);
    EXPECT_EQ(sh->channels, 2);
    // Two channels of 16-bit samples make 4 bytes a frame, 176400 bytes a second.
    EXPECT_EQ(sh->out_bytes_per_sec, 4 * 44100);
    ASSERT_GT(sh->codec_extra.size(), 3u);
    // Xiph lacing opens with the packet count minus one, so 2 stands for three. Two lengths
    // follow, and the last packet takes whatever is left.
    EXPECT_EQ(sh->codec_extra[0], 2) << "three header packets in Xiph lacing";
}

TEST(OggParser, AKeyMatchesOnlyWithItsEqualsSign) {
    struct row {
        const char* comment;
        const char* tag;
        const char* value;
    };
    // Keys match in either case, but the whole key has to end at the equals sign: "ALBUMARTIST=X"
    // starts with ALBUM and still gives null. DATE is reported as "Year" and TRACKNUMBER as
    // "Track".
    for (const row& r : {row{"TITLE=a", "Title", "a"}, row{"title=b", "Title", "b"}, row{"ALBUMARTIST=X", nullptr, ""},
                         row{"ALBUM=Y", "Album", "Y"}, row{"DATE=2001", "Year", "2001"},
                         row{"LANGUAGE=zh", nullptr, ""}, row{"TRACKNUMBER=7", "Track", "7"}}) {
        SCOPED_TRACE(r.comment);
        const char* value = "";
        const char* tag = detail::ogg_comment_tag(r.comment, &value);
        if (!r.tag) {
            EXPECT_EQ(tag, nullptr);
            continue;
        }
        EXPECT_STREQ(tag, r.tag);
        EXPECT_STREQ(value, r.value);
    }
    // The same rule through a real file, where a prefix match would show up as a wrong album.
    opened_file f;
    ASSERT_TRUE(open_ogg(f, MediaPath("vorbis_album_gain.ogg")));
    EXPECT_EQ(f.parser->get_tag("Album"), nullptr) << "ALBUMARTIST is not the album";
}

TEST(OggParser, NotOgg) {
    for (const char* file : {"l3_cbr128_44k_joint.mp3", "tone440_44k_stereo.wav", "wma2_44k_stereo.wma"}) {
        opened_file f;
        EXPECT_FALSE(open_ogg(f, MediaPath(file))) << file;
    }
}

TEST(OggParser, TheProbeStopsWhenCancelled) {
    stream_file st;
    int type = 0;
    ASSERT_EQ(st.open(MediaPath("vorbis_44k_stereo.ogg").c_str(), &type, 0, {}), 1);
    demux_context ctx(&st, "x.ogg");
    demux_ogg parser;
    // A token that is cancelled from the outset makes the probe return 0 even for a valid file.
    // The next call uses the same parser and context and must recognise the file, so the cancelled
    // probe may not leave either unusable.
    EXPECT_EQ(parser.probe(&ctx, cancel_token([] { return true; })), 0);
    EXPECT_EQ(parser.probe(&ctx, {}), demux_ogg::type_number);
    st.close();
}

// An Ogg file of one stream: the header packet on its own page, then one
// data page ending at `granule`.
std::string one_stream_ogg(const std::string& header, int64_t granule) {
    ogg_stream_state os;
    ogg_stream_init(&os, 77);
    std::string out;
    // Submits one packet and writes out its pages. libogg copies the packet's bytes, so `bytes`
    // need not outlive the call; the const_cast is there because its packet struct holds a
    // non-const pointer.
    auto put = [&](const std::string& bytes, int64_t g, bool bos, bool eos) {
        ogg_packet op{};
        op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        op.bytes = static_cast<long>(bytes.size());
        op.b_o_s = bos;
        op.e_o_s = eos;
        op.granulepos = g;
        ogg_stream_packetin(&os, &op);
        ogg_page og;
        // Flushing forces out a page even when it is far from full, which keeps the header and the
        // data on separate pages. The page points into the stream's own buffers, so it is copied
        // before the next libogg call.
        while (ogg_stream_flush(&os, &og)) {
            out.append(reinterpret_cast<char*>(og.header), static_cast<size_t>(og.header_len));
            out.append(reinterpret_cast<char*>(og.body), static_cast<size_t>(og.body_len));
        }
    };
    put(header, 0, true, false);
    put(std::string(400, '\x02'), granule, false, true);
    ogg_stream_clear(&os);
    return out;
}

void put_le(std::string& s, size_t at, uint64_t v, int bytes) {
    // Low byte first: 417 (0x01A1) in two bytes becomes A1 01. Nothing checks the range, so the
    // string must already reach `at + bytes`.
    for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

TEST(OggParser, OgmAudioHeaderWithItsExtraDataInsideThePacket) {
    const std::string dir = orvo_test::TempDir("engine_ogg_ogm");
    struct row {
        const char* tag;
        // Counted without the leading type byte, so the fixed fields take 56. A declared 60 leaves
        // 4 extra bytes; 100000 is cut to the 6 that are present; 10 is below the fixed part and
        // leaves none. For tag 00FF the extra data starts 4 bytes later, so 62 leaves 2.
        uint32_t declared;  // header size as the packet states it
        size_t extra;       // bytes after the fixed fields
        uint16_t format;
        size_t expected_extra;
        uint32_t rate = 22050;
    };
    // The last row's rate is a damaged one whose PCM byte rate fits no int.
    for (const row& r : {row{"0055", 56 + 4, 4, 0x55, 4}, row{"0055", 100000, 6, 0x55, 6},
                         row{"00FF", 60 + 2, 6, 0xFF, 2}, row{"0055", 10, 4, 0x55, 0},
                         row{"0055", 56 + 4, 4, 0x55, 4, 520110080}}) {
        SCOPED_TRACE(r.declared);
        // The fixed part is 57 bytes including the type byte. Fields not written below keep the
        // filler value 7, as does the extra data.
        std::string h(57 + r.extra, '\x07');
        h[0] = 1;
        std::memcpy(&h[1], "audio\0\0\0", 8);
        // The format is four characters of hexadecimal text, so "0055" has to come back as the
        // number 0x55.
        std::memcpy(&h[9], r.tag, 4);
        put_le(h, 13, r.declared, 4);
        // OGM counts time in 100 ns steps, so 10000000 is one second and the samples per unit read
        // directly as hertz.
        put_le(h, 17, 10000000, 8);  // time unit
        put_le(h, 25, r.rate, 8);    // samples per unit: the rate
        put_le(h, 41, 16, 2);
        put_le(h, 45, 1, 2);
        put_le(h, 47, 417, 2);
        put_le(h, 49, 16000, 4);
        const std::string path = dir + "/ogm.ogg";
        // The last granule position divided by the rate is the length: 44100 / 22050 = 2 seconds,
        // checked below for the rows with that rate.
        orvo_test::WriteFileBytes(path, one_stream_ogg(h, 44100));
        opened_file f;
        ASSERT_TRUE(open_ogg(f, path));
        audio_header* sh = f.header();
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(sh->wf.format_tag, r.format);
        EXPECT_EQ(sh->channels, 1);
        EXPECT_EQ(sh->sample_rate, static_cast<int>(r.rate));
        EXPECT_EQ(sh->out_bytes_per_sec, static_cast<int>(std::min<int64_t>(int64_t{2} * r.rate, INT32_MAX)));
        EXPECT_EQ(sh->wf.block_align, 417);
        EXPECT_EQ(sh->wf.avg_bytes_per_sec, 16000u);
        EXPECT_EQ(sh->wf.extra.size(), r.expected_extra);
        if (r.rate == 22050) {
            EXPECT_NEAR(f.parser->get_length(), 2.0, 1e-9);
        }
        decoder_ogg decoder;
        // Preinit accepts this header; the refusal comes from init.
        EXPECT_EQ(decoder.preinit(sh), 1);
        EXPECT_EQ(decoder.init({}), 0) << "not Vorbis";
    }
    // A stream nobody knows is not audio.
    orvo_test::WriteFileBytes(dir + "/text.ogg", one_stream_ogg(std::string(80, 'x'), 100));
    opened_file f;
    EXPECT_FALSE(open_ogg(f, dir + "/text.ogg"));
}

TEST(VorbisDecoder, ReplayGainScale) {
    struct row {
        std::vector<std::string> comments;
        float scale;
    };
    // The scale is 10^(dB/20): -6 dB gives 0.501. An album gain wins over a track gain even when
    // listed second, so +0.5 dB gives 1.059. A known peak caps the scale at 1/peak: 20 dB would be
    // 10, but a peak of 0.5 allows 2 and one of 0.25 allows 4. Without a peak the cap is 15, which
    // 40 dB (100) reaches.
    for (const row& r : {row{{}, 1.0f}, row{{"REPLAYGAIN_ALBUM_GAIN=-6.00 dB"}, 0.501f},
                         row{{"replaygain_track_gain=-6.0", "replaygain_album_gain=+0.5"}, 1.059f},
                         row{{"replaygain_album_gain=20", "replaygain_album_peak=0.5"}, 2.0f},
                         row{{"rg_radio=40"}, 15.0f}, row{{"replaygain_track_gain=20", "rg_peak=0.25"}, 4.0f}}) {
        EXPECT_NEAR(detail::ogg_replay_gain_scale(r.comments), r.scale, 0.001f) << r.comments.size();
    }
}

TEST(VorbisDecoder, DecodesTheToneWithItsGain) {
    struct row {
        const char* file;
        double amplitude;
    };
    // The second file's gain comment must reach the samples: its peak falls from 0.5 to about
    // 0.25, an RMS near 0.177.
    for (const row& r : {row{"vorbis_44k_stereo.ogg", 0.5}, row{"vorbis_album_gain.ogg", 0.5 * 0.501}}) {
        SCOPED_TRACE(r.file);
        opened_file f;
        ASSERT_TRUE(open_ogg(f, MediaPath(r.file)));
        decoder_ogg decoder;
        ASSERT_EQ(decoder.preinit(f.header()), 1);
        ASSERT_EQ(decoder.init({}), 1);
        expect_tone(engine_test::drain(decoder, f.header()), 3.0, r.amplitude);
        decoder.uninit();
    }
}

TEST(VorbisDecoder, BadHeadersFailTheDecoder) {
    audio_header sh;
    sh.codec_id = 0x15009;
    decoder_ogg decoder;
    // Preinit looks at the codec id and turns away a foreign one; bad header data is left for init
    // to find.
    EXPECT_EQ(decoder.preinit(&sh), 0);
    sh.codec_id = codec_vorbis;
    // In order: no count byte; a count byte of 1, meaning two packets; a length of 255, which
    // needs a following byte that is absent; lengths 30 and 3 with just three bytes of data; and
    // correct lacing around packets that are not Vorbis headers.
    for (const std::vector<uint8_t>& extra :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 3, 3}, std::vector<uint8_t>{2, 255},
          std::vector<uint8_t>{2, 30, 3, 1, 2, 3}, std::vector<uint8_t>{2, 1, 1, 'x', 'y', 'z'}}) {
        sh.codec_extra = extra;
        // One decoder serves all rows, so a failed init has to leave it fit for another preinit.
        ASSERT_EQ(decoder.preinit(&sh), 1);
        EXPECT_EQ(decoder.init({}), 0) << extra.size();
    }
}

// The times of the file's pages, from their granule positions.
std::vector<double> page_times(const std::string& bytes) {
    std::vector<double> times;
    // The granule position is 8 bytes at offset 6 of a page header, hence the 14 bytes that must
    // remain.
    for (size_t i = bytes.find("OggS"); i != std::string::npos && i + 14 <= bytes.size(); i = bytes.find("OggS", i + 4)) {
        int64_t granule = 0;
        std::memcpy(&granule, bytes.data() + i + 6, 8);
        // A position of -1 marks a page on which no packet ends, so it has no time. The division
        // fits 44.1 kHz files only.
        if (granule >= 0) times.push_back(static_cast<double>(granule) / 44100);
    }
    return times;
}

double nearest(const std::vector<double>& times, double t) {
    // `at` throws on an empty list. On a tie the earlier entry stays, because the comparison is
    // strict.
    double best = times.at(0);
    for (double x : times)
        if (std::fabs(x - t) < std::fabs(best - t)) best = x;
    return best;
}

TEST(OggParser, SeekLandsOnThePageNearestTheTime) {
    const auto times = page_times(orvo_test::ReadFileBytes(MediaPath("vorbis_44k_stereo.ogg")));
    ASSERT_GE(times.size(), 3u);
    opened_file f;
    ASSERT_TRUE(open_ogg(f, MediaPath("vorbis_44k_stereo.ogg")));
    audio_header* sh = f.header();
    decoder_ogg decoder;
    ASSERT_EQ(decoder.preinit(sh), 1);
    ASSERT_EQ(decoder.init({}), 1);
    std::vector<uint8_t> buf(0x10000);
    // Decodes a little before seeking, so the seek meets a decoder already under way from the
    // start of the file.
    ASSERT_GT(decoder.decode(buf.data(), 4096, 0x10000), 0);

    ASSERT_EQ(f.parser->seek(2.0f, 0.0f, seek_absolute), 1);
    // The position is the time of the chosen page, which need not be exactly 2.0.
    EXPECT_DOUBLE_EQ(sh->pts, nearest(times, 2.0));
    EXPECT_GT(sh->pts, 1.0);
    const auto rest = engine_test::drain(decoder, sh);
    // What follows the seek must run from that page to the end: samples / 2 channels / 44100 gives
    // seconds.
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2 / 44100, 3.0 - sh->pts, 0.15);

    // As a fraction, 0.5 of three seconds is 1.5. The drain above ran to the end, so this also
    // seeks backwards.
    ASSERT_EQ(f.parser->seek(0.5f, 0.0f, seek_absolute | seek_fraction), 1);
    EXPECT_DOUBLE_EQ(sh->pts, nearest(times, 1.5));
    // Back before the start: everything plays again.
    ASSERT_EQ(f.parser->seek(-100.0f, 0.0f, 0), 1);
    // A relative jump past the beginning stops at zero rather than failing.
    EXPECT_EQ(sh->pts, 0.0);
    expect_tone(engine_test::drain(decoder, sh), 3.0, 0.5);
    decoder.uninit();
}

TEST(OggParser, DamagedFilesFailCleanly) {
    const std::string dir = orvo_test::TempDir("engine_ogg_damaged");
    const std::string good = orvo_test::ReadFileBytes(MediaPath("vorbis_44k_stereo.ogg"));
    ASSERT_GT(good.size(), 8192u);
    const std::string path = dir + "/damaged.ogg";
    // Cut inside the headers: not openable. Cut in the audio: plays what is there.
    struct row {
        std::string bytes;
        bool opens;
    };
    std::string garbage(100000, '\0');
    // Repeatable filler. Neighbouring bytes always differ, since 7919 is no multiple of 251, so
    // the "gg" of a page's "OggS" mark cannot occur.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 % 251);
    std::string flipped = good;
    // Inverts every 97th byte from 6000 on; the headers before that stay intact, so the file still
    // opens.
    for (size_t i = 6000; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(~flipped[i]);
    // The last row is a good file behind 100000 bytes of filler: the parser must give up instead
    // of finding the pages that far in.
    for (const row& r : {row{good.substr(0, 40), false}, row{garbage, false}, row{good.substr(0, good.size() / 2), true},
                         row{flipped, true}, row{garbage + good, false}}) {
        orvo_test::WriteFileBytes(path, r.bytes);
        opened_file f;
        ASSERT_EQ(open_ogg(f, path), r.opens) << r.bytes.size();
        if (!r.opens) continue;
        decoder_ogg decoder;
        ASSERT_EQ(decoder.preinit(f.header()), 1);
        ASSERT_EQ(decoder.init({}), 1);
        engine_test::drain(decoder, f.header(), 4u << 20);
        // The result is not checked, because a damaged file may refuse the seek; decoding has to
        // come to an end either way.
        f.parser->seek(1.0f, 0.0f, seek_absolute);
        engine_test::drain(decoder, f.header(), 4u << 20);
        decoder.uninit();
    }
}

TEST(OggParser, TruncatedAndCorruptedFilesNeverCrash) {
    const std::string dir = orvo_test::TempDir("engine_ogg_mutated");
    const std::string good = orvo_test::ReadFileBytes(MediaPath("vorbis_44k_stereo.ogg"));
    const std::string path = dir + "/mutated.ogg";
    std::vector<std::string> cases;
    // Starts with an empty file and grows by 301 bytes a case, so cuts fall in headers, page
    // headers and audio alike.
    for (size_t cut = 0; cut < good.size(); cut += 301) cases.push_back(good.substr(0, cut));
    // Header bytes changed one at a time; the page checksums catch most, not all.
    for (size_t at = 0; at < 200 && at < good.size(); at += 3) {
        std::string bad = good;
        // XOR with a nonzero value changes the byte whatever it was.
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        cases.push_back(bad);
    }
    for (const std::string& bytes : cases) {
        orvo_test::WriteFileBytes(path, bytes);
        opened_file f;
        // Failing to open, or to start the decoder, is as acceptable as playing: these cases
        // expect no particular result, only that each call returns.
        if (!open_ogg(f, path)) continue;
        decoder_ogg decoder;
        if (decoder.preinit(f.header()) != 1 || decoder.init({}) != 1) continue;
        engine_test::drain(decoder, f.header(), 4u << 20);
        f.parser->seek(0.5f, 0.0f, seek_absolute | seek_fraction);
        engine_test::drain(decoder, f.header(), 4u << 20);
        decoder.uninit();
    }
}

class OggPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { engine_test::fast_test_output(); }
};

TEST_F(OggPlayerTest, PlaysThroughThePlayer) {
    // Declared before the player, so it is destroyed after it and the player's pointer to it stays
    // valid. It is set before start so that no event is missed.
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    ASSERT_EQ(player.open(MediaPath("vorbis_44k_stereo.ogg").c_str(), "test_out"), 1);
    // A return of 1 from open does not mean the file is ready; the length and play wait for the
    // "opened" event.
    ASSERT_TRUE(cb.wait_for("opened"));
    EXPECT_NEAR(player.get_length(), 3.0, 0.01);
    ASSERT_EQ(player.play(), 1);
    ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
    // Taken after "stopped", when the whole track has gone through the output.
    const std::vector<int16_t> pcm = engine_test::taken_pcm();
    expect_tone(pcm, 3.0, 0.5);
    player.shutdown();
}

}  // namespace
}  // namespace engine
