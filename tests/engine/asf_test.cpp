// The ASF parser and the WMA decoder on files ffmpeg wrote: tags, formats,
// playing through the player, seeking, tag writing, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decoders/decoder_wma.h"
#include "engine/parsers/demux_asf.h"
#include "engine/player_impl.h"
#include "engine/tag_reader.h"
#include "tests/engine/parser_harness.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::opened_file;
using orvo_test::MediaPath;

// Drives demux_asf and decoder_wma over fixture files whose tags, length and tone are known in
// advance. A test opens a file with a fresh parser, takes the audio header from it, and passes
// that header to the decoder's preinit, then init, before draining 16-bit samples that expect_tone
// measures. The header belongs to the opened file, so opened_file is declared before the decoder
// and outlives it. The player test covers the same path from outside, through callbacks. Tests
// that change bytes work on copies in a temporary directory, so the fixtures stay as they are.
bool open_asf(opened_file& f, const std::string& path) { return f.open(path, std::make_unique<demux_asf>()); }

// One fixture and the values its header must report. The WmaDecoder test reads only file, channels
// and rate, so it leaves codec_id at 0.
struct format_case {
    const char* file;
    int tag;
    int codec_id;
    int rate;
    int channels;
};

TEST(AsfParser, TagsAndFormat) {
    opened_file f;
    ASSERT_TRUE(open_asf(f, MediaPath("wma2_44k_stereo.wma")));
    EXPECT_STREQ(f.parser->get_tag("Title"), "测试音");
    EXPECT_STREQ(f.parser->get_tag("Artist"), "测试歌手");
    EXPECT_STREQ(f.parser->get_tag("Album"), "测试专辑");
    EXPECT_STREQ(f.parser->get_tag("title"), "测试音") << "names match without regard to case";
    // A tag the file lacks comes back as a null pointer, not as an empty string, so callers must
    // test for it.
    EXPECT_EQ(f.parser->get_tag("Year"), nullptr);
    // Three seconds of music; the writer's preroll is not part of it.
    EXPECT_EQ(f.parser->get_length(), 3.0);
    double seconds = 0;
    // Three different answers from control: 1 for a query it fills in, 0 for the percentage, -1
    // for a number it does not know.
    EXPECT_EQ(f.parser->control(demux_ctrl_get_length, &seconds), 1);
    EXPECT_EQ(f.parser->control(demux_ctrl_get_percent, &seconds), 0);
    EXPECT_EQ(f.parser->control(99, &seconds), -1);

    for (const format_case& c : {format_case{"wma2_44k_stereo.wma", 0x161, 0x15009, 44100, 2},
                                 format_case{"wma1_22k_mono.wma", 0x160, 0x15008, 22050, 1},
                                 format_case{"wma2_audio_stream2.wmv", 0x161, 0x15009, 44100, 2}}) {
        SCOPED_TRACE(c.file);
        opened_file g;
        ASSERT_TRUE(open_asf(g, MediaPath(c.file)));
        audio_header* sh = g.header();
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(sh->format, static_cast<uint32_t>(c.tag));
        EXPECT_EQ(sh->codec_id, c.codec_id);
        EXPECT_EQ(sh->sample_rate, c.rate);
        EXPECT_EQ(sh->channels, c.channels);
        EXPECT_EQ(sh->wf.format_tag, c.tag);
        EXPECT_GT(sh->wf.block_align, 0);
        // Two bytes per sample, as the decoder's output is 16-bit: 44100 Hz stereo gives 2 * 2 *
        // 44100 = 176400.
        EXPECT_EQ(sh->out_bytes_per_sec, 2 * c.channels * c.rate);
        // The id is the stream's number inside the file, not an index among audio streams, so a
        // file with video ahead of its audio reports 2.
        EXPECT_EQ(g.ctx->audio->id, std::string(c.file).find("stream2") != std::string::npos ? 2 : 1);
    }
}

TEST(AsfParser, TheTagReaderReadsTagsAndFormat) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("wma2_44k_stereo.wma").c_str()), 1);
    EXPECT_STREQ(reader.get_tag("Title"), "测试音");
    EXPECT_STREQ(reader.get_tag("Artist"), "测试歌手");
    EXPECT_STREQ(reader.get_tag("Album"), "测试专辑");
    media_info info{};
    // Preset to a value that cannot pass, so the check below proves that get_format wrote the
    // field.
    info.format_code = -1;
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 3);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.length, 3);
    EXPECT_EQ(reader.close(), 1);
}

// Both files go through the same opened_file, so a refused open must also leave it fit for another
// attempt.
TEST(AsfParser, NotAsf) {
    opened_file f;
    EXPECT_FALSE(open_asf(f, MediaPath("l3_cbr128_44k_joint.mp3")));
    EXPECT_FALSE(open_asf(f, MediaPath("tone440_44k_stereo.wav")));
}

TEST(AsfParser, DescramblingTransposesChunksWithinEachGroup) {
    // Span 2, 3 chunks of 2 bytes: a group of 12 bytes, then a 3-byte tail.
    std::vector<uint8_t> data = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 9, 9, 9};
    // The arguments after the size are span, chunks per row and chunk size. A group is read as 2
    // rows of 3 chunks and written column by column, so chunks 0 1 2 3 4 5 become 0 3 1 4 2 5. The
    // second group, starting at 10, is treated on its own, and the last 3 bytes are too few for a
    // group of 12 and stay put.
    detail::asf_descramble(data.data(), data.size(), 2, 3, 2);
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 3, 3, 1, 1, 4, 4, 2, 2, 5, 5, 10, 10, 13, 13, 11, 11, 14, 14, 12, 12,
                                          15, 15, 9, 9, 9}));
}

TEST(AsfParser, SpreadAudioIsPutBackInOrder) {
    opened_file plain, spread;
    ASSERT_TRUE(open_asf(plain, MediaPath("wma2_44k_stereo.wma")));
    ASSERT_TRUE(open_asf(spread, MediaPath("wma2_spread.wma")));
    // Makes sure the two fixtures really differ; with identical files the comparison below would
    // pass without any reordering.
    EXPECT_NE(orvo_test::ReadFileBytes(MediaPath("wma2_44k_stereo.wma")),
              orvo_test::ReadFileBytes(MediaPath("wma2_spread.wma")));
    demux_stream* a = plain.ctx->audio.get();
    demux_stream* b = spread.ctx->audio.get();
    int packets = 0;
    // Opening has already loaded the first packet, so the loop compares before it fills. An empty
    // buffer marks the end, and both streams must reach it on the same round.
    for (;;) {
        const bool more = a->buffer_len > 0;
        ASSERT_EQ(more, b->buffer_len > 0);
        if (!more) break;
        ASSERT_EQ(std::string(reinterpret_cast<char*>(a->buffer), static_cast<size_t>(a->buffer_len)),
                  std::string(reinterpret_cast<char*>(b->buffer), static_cast<size_t>(b->buffer_len)))
            << "packet " << packets;
        ++packets;
        a->fill();
        b->fill();
    }
    // Keeps the test from passing when both streams end at once with nothing compared.
    EXPECT_GT(packets, 60);
}

// A 440 Hz tone at half scale, as the fixtures are made.
void expect_tone(const std::vector<int16_t>& pcm, int channels, int rate, double seconds) {
    // Samples are interleaved, so one frame holds one sample for each channel.
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.1);
    // Also protects the subtraction below: with more than 22050 frames, mid is at least 11025 -
    // 4096 = 6929, while a very short result would wrap the unsigned value. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_GT(frames, static_cast<size_t>(rate));
    for (int c = 0; c < channels; ++c) {
        // The 8192-frame window is centred on the middle of the recording, away from the codec's
        // start and end.
        const size_t mid = frames / 2 - 4096;
        EXPECT_NEAR(orvo_test::DominantFrequency(pcm, channels, c, rate, 200, 2000, mid), 440.0, 2.0);
        // A sine with peak 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
        EXPECT_NEAR(orvo_test::Rms(pcm, channels, c, mid, 8192), 0.5 / std::sqrt(2.0), 0.02);
    }
}

TEST(WmaDecoder, DecodesTheToneOfEachFile) {
    for (const format_case& c : {format_case{"wma2_44k_stereo.wma", 0x161, 0, 44100, 2},
                                 format_case{"wma1_22k_mono.wma", 0x160, 0, 22050, 1}}) {
        SCOPED_TRACE(c.file);
        opened_file f;
        ASSERT_TRUE(open_asf(f, MediaPath(c.file)));
        decoder_wma decoder;
        ASSERT_EQ(decoder.preinit(f.header()), 1);
        ASSERT_EQ(decoder.init({}), 1);
        const auto pcm = engine_test::drain(decoder, f.header());
        expect_tone(pcm, c.channels, c.rate, 3.0);
        decoder.uninit();
    }
}

// preinit answers 0 to decline a stream, by format tag or for a zero block size. A channel count
// of 0 gets past it and is caught only by init, so callers must check both results.
TEST(WmaDecoder, DeclinesOtherFormatsAndBlocklessStreams) {
    audio_header sh;
    decoder_wma decoder;
    sh.wf.format_tag = 0x55;
    sh.wf.block_align = 1152;
    EXPECT_EQ(decoder.preinit(&sh), 0);
    sh.wf.format_tag = 0x161;
    sh.wf.block_align = 0;
    EXPECT_EQ(decoder.preinit(&sh), 0);
    // Parameters the decoder cannot work with fail the initialisation.
    sh.wf.block_align = 100;
    sh.wf.channels = 0;
    ASSERT_EQ(decoder.preinit(&sh), 1);
    EXPECT_EQ(decoder.init({}), 0);
}

TEST(AsfParser, SeekLandsNearTheTimeAndResynchronises) {
    opened_file f;
    ASSERT_TRUE(open_asf(f, MediaPath("wma2_44k_stereo.wma")));
    audio_header* sh = f.header();
    decoder_wma decoder;
    ASSERT_EQ(decoder.preinit(sh), 1);
    ASSERT_EQ(decoder.init({}), 1);
    std::vector<uint8_t> buf(0x10000);
    // Decodes once before seeking, so the decoder carries state from the start of the file and the
    // seek has something to resynchronise.
    ASSERT_GT(decoder.decode(buf.data(), 4096, 0x10000), 0);

    ASSERT_EQ(f.parser->seek(2.0f, 0.0f, seek_absolute), 1);
    EXPECT_NEAR(sh->pts, 2.0, 0.15);
    EXPECT_TRUE(sh->resync);
    const auto rest = engine_test::drain(decoder, sh);
    EXPECT_FALSE(sh->resync) << "the first decode that produced cleared it";
    // Divides by 2 channels and the rate to get seconds. Landing at exactly 2.0 should leave 1.0
    // s, or 88200 samples; using the actual pts allows for seeks that land on a packet boundary.
    EXPECT_NEAR(static_cast<double>(rest.size()) / 2 / 44100, 3.0 - sh->pts, 0.15);

    // Relative from the current packet, and a fraction of the whole.
    ASSERT_EQ(f.parser->seek(0.5f, 0.0f, seek_absolute | seek_fraction), 1);
    EXPECT_NEAR(sh->pts, 1.5, 0.2);
    // Without seek_absolute the value is an offset from the current place, so about 1.5 - 100 s
    // has to be clamped to the start.
    ASSERT_EQ(f.parser->seek(-100.0f, 0.0f, 0), 1);
    EXPECT_LT(sh->pts, 0.1) << "not before the content start";
    EXPECT_FALSE(sh->ds->eof);
    decoder.uninit();
}

class AsfPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { engine_test::fast_test_output(); }
};

TEST_F(AsfPlayerTest, PlaysThroughThePlayer) {
    // The second file has a video stream first: its audio is stream 2.
    for (const char* file : {"wma2_44k_stereo.wma", "wma2_audio_stream2.wmv"}) {
        SCOPED_TRACE(file);
        engine_test::out_log().clear();
        // Declared before the player, which keeps a pointer to it, so it is destroyed after the
        // player.
        engine_test::recording_callback cb;
        player_impl player;
        player.set_callback(&cb);
        ASSERT_EQ(player.start(), 1);
        ASSERT_EQ(player.open(MediaPath(file).c_str(), "test_out"), 1);
        // open returning 1 only means the request was taken; the length is read once the callback
        // reports the file opened.
        ASSERT_TRUE(cb.wait_for("opened"));
        EXPECT_NEAR(player.get_length(), 3.0, 0.01);
        ASSERT_EQ(player.play(), 1);
        // The samples are collected only after playback has stopped, otherwise the length check
        // could see a partial recording.
        ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
        const std::vector<int16_t> pcm = engine_test::taken_pcm();
        expect_tone(pcm, 2, 44100, 3.0);
        player.shutdown();
    }
}

// --- tag writing -------------------------------------------------------------

TEST(AsfParser, WrittenTagsReadBackAndTheAudioStays) {
    const std::string dir = orvo_test::TempDir("engine_asf_tags");
    const std::string path = dir + "/tags.wma";
    const std::string original = orvo_test::ReadFileBytes(MediaPath("wma2_44k_stereo.wma"));
    orvo_test::WriteFileBytes(path, original);

    {  // Shorter: written in place.
        // The inner scope closes the file before its size is measured and before it is opened
        // again, so the next reads come from disk and not from the parser's memory.
        opened_file f;
        ASSERT_TRUE(open_asf(f, path));
        EXPECT_EQ(f.parser->set_tag("Title", "短"), 1);
    }
    EXPECT_EQ(orvo_test::ReadFileBytes(path).size(), original.size());
    const std::string long_title(300, 'x');
    {
        opened_file f;
        ASSERT_TRUE(open_asf(f, path));
        EXPECT_STREQ(f.parser->get_tag("Title"), "短");
        EXPECT_STREQ(f.parser->get_tag("Artist"), "测试歌手");
        // Longer: the file grows to make room.
        f.parser->set_tag("Title", long_title.c_str());
        f.parser->set_tag("Comment", "备注");
    }
    EXPECT_GT(orvo_test::ReadFileBytes(path).size(), original.size());
    opened_file f;
    ASSERT_TRUE(open_asf(f, path));
    EXPECT_EQ(f.parser->get_tag("Title"), long_title);
    EXPECT_STREQ(f.parser->get_tag("Artist"), "测试歌手");
    EXPECT_STREQ(f.parser->get_tag("Comment"), "备注");
    EXPECT_STREQ(f.parser->get_tag("Album"), "测试专辑");
    decoder_wma decoder;
    ASSERT_EQ(decoder.preinit(f.header()), 1);
    ASSERT_EQ(decoder.init({}), 1);
    // The longer header pushes the audio further into the file; a full decode shows that the
    // parser still finds the packets there.
    expect_tone(engine_test::drain(decoder, f.header()), 2, 44100, 3.0);
    decoder.uninit();
}

// --- damaged files -----------------------------------------------------------

void put_le32(std::string& bytes, size_t at, uint32_t v) {
    // Overwrites four bytes in place, lowest first, so at + 3 must lie inside the string: 257
    // becomes 01 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Opens the bytes and, when that works, reads and decodes everything. Returns
// whether the open succeeded; anything unsafe shows under the sanitizers.
bool open_and_read(const std::string& dir, const std::string& bytes) {
    const std::string path = dir + "/damaged.wma";
    orvo_test::WriteFileBytes(path, bytes);
    opened_file f;
    if (!open_asf(f, path)) return false;
    // A damaged file may open and still give no audio header, so this is checked before any
    // decoder is tried.
    if (audio_header* sh = f.header()) {
        decoder_wma decoder;
        if (decoder.preinit(sh) == 1 && decoder.init({}) == 1) {
            engine_test::drain(decoder, sh, 4u << 20);
            decoder.uninit();
        } else {
            // When the decoder declines the stream, the packets are still read to the end, so the
            // parser's packet code meets the damage as well.
            while (sh->ds->fill() == 1) {
            }
        }
    } else {
        for (int i = 0; i < 10000 && f.ctx->audio->fill() == 1; ++i) {
        }
    }
    // The result is ignored: on damaged data the seek may fail, it only has to return.
    f.parser->seek(1.0f, 0.0f, seek_absolute);
    return true;
}

TEST(AsfParser, DamagedFilesNeverCrash) {
    const std::string dir = orvo_test::TempDir("engine_asf_damaged");
    const std::string good = orvo_test::ReadFileBytes(MediaPath("wma2_44k_stereo.wma"));
    ASSERT_GT(good.size(), 4096u);
    // An ASF object starts with a 16-byte GUID and a 64-bit little-endian size. Only the two
    // lowest size bytes are read, enough for a header under 64 KB. The casts to uint8_t stop bytes
    // of 0x80 and above from turning negative.
    const size_t header_size = static_cast<uint8_t>(good[16]) | static_cast<uint8_t>(good[17]) << 8;
    // The undamaged file must open first, or the refusals below would prove nothing.
    ASSERT_TRUE(open_and_read(dir, good));

    struct edit {
        const char* what;
        std::string bytes;
        bool opens;
    };
    std::vector<edit> cases;
    // A cut file should open once it holds the whole header plus the 24 bytes of GUID and size
    // that begin the next object: header_size alone is refused, header_size + 30 opens.
    for (size_t cut : {size_t{10}, size_t{29}, size_t{100}, header_size, header_size + 30, header_size + 60,
                       good.size() / 2, good.size() - 7}) {
        cases.push_back({"truncated", good.substr(0, cut), cut >= header_size + 24});
    }
    std::string big = good;
    put_le32(big, 16, 0x200000);
    cases.push_back({"header over 1 MB", big, false});
    std::string no_data = good;
    // Changes the first GUID byte of the object after the header, so it is no longer recognised as
    // the data object.
    no_data[header_size] ^= 0x55;
    cases.push_back({"no data object", no_data, false});
    std::string object_past = good;
    // The header object's fixed part is 30 bytes, so the first object inside it starts at 30 and
    // its size field at 30 + 16 = 46.
    put_le32(object_past, 30 + 16, 0x7FFFFFF0);  // the first object's size
    cases.push_back({"object past the header", object_past, false});
    std::string many = good;
    // The object count follows the GUID and the size, at 16 + 8 = 24.
    put_le32(many, 24, 257);
    cases.push_back({"too many objects", many, false});
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Scattered byte damage, in the header for some seeds, in the packets for others.
        std::string bad = good;
        // The sequence depends only on the seed and unsigned arithmetic that wraps, so a failing
        // case comes back the same on every run.
        uint32_t x = seed * 2654435761u;
        // Odd seeds may hit anything after the header's fixed 30 bytes, packets included. Even
        // seeds start past the data object's 50-byte beginning and leave the header whole.
        const size_t from = seed % 2 ? 30 : header_size + 50;
        for (int n = 0; n < 24; ++n) {
            x = x * 1664525u + 1013904223u;
            // The remainder is below bad.size() - from, so the index stays inside the string.
            const size_t at = from + x % (bad.size() - from);
            bad[at] = static_cast<char>(x >> 24);
        }
        // The true here is not checked: scattered damage may or may not stop the file from
        // opening, and the loop below demands success only of truncated files.
        cases.push_back({"scattered damage", bad, true});
    }
    for (const edit& c : cases) {
        SCOPED_TRACE(c.what);
        const bool opened = open_and_read(dir, c.bytes);
        if (!c.opens) {
            EXPECT_FALSE(opened);
        } else if (std::string(c.what) == "truncated") {
            EXPECT_TRUE(opened);
        }
    }
}

}  // namespace
}  // namespace engine
