// The RealMedia parser and the RealAudio codecs: files ffmpeg writes (14.4
// and AC-3, which have no decoder here), put-together Cook and 28.8 files
// with marked payloads for the de-interleaving, Cook against ffmpeg's own
// decoding, AAC frames in RealMedia against their ADTS file, seeking by the
// index, tag writing, damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/decoders/decoder_internal.h"
#include "engine/parsers/demux_real.h"
#include "engine/player_impl.h"
#include "engine/registry.h"
#include "engine/tag_reader.h"
#include "tests/engine/parser_harness.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::opened_file;
using orvo_test::MediaPath;

// Opens a file through a real `demux_real`, so the parser tests read the same headers, tags and
// packets as a caller would. From there `fill` on the audio stream delivers one block at a time
// into `current`, and the codec tests hand the audio header to a decoder that pulls those blocks
// itself. The player tests go through `player_impl` instead, where `open` only starts the work and
// the outcome comes as a callback event. Expected numbers are shared between tests: 24
// super-blocks of 16 blocks are the 384 Cook frames that decode to 382 x 256 samples.
bool open_real(opened_file& f, const std::string& path) { return f.open(path, std::make_unique<demux_real>()); }

TEST(RealParser, TagsAndHeaders) {
    struct tags_case {
        const char* file;
        const char* title;
        const char* artist;
        const char* copyright;
        const char* comment;
        uint32_t format;
        int codec_id;
        int rate;
        int channels;
        int block_align;
        double length;
    };
    for (const tags_case& c : {
             tags_case{"ra144_8k_mono.rm", "测试音", "测试歌手", "版权", "备注", fourcc("lpcJ"), 0, 8000, 1, 0, -1},
             tags_case{"ac3_44k_stereo.rm", "Tone", nullptr, nullptr, nullptr, fourcc("dnet"), 0, 44100, 2, 0, -1},
             tags_case{"cook_genr.rm", "合成", "测试", "版权", "备注", fourcc("cook"), 0x15017, 22050, 1, 64, 4},
             tags_case{"ra288_int4.rm", "合成", "测试", "版权", "备注", fourcc("28_8"), 0x13001, 8000, 1, 38, 1},
             // No duration in the file: the last key packet's time.
             tags_case{"cook_genr_noindex.rm", "合成", "测试", "版权", "备注", fourcc("cook"), 0x15017, 22050, 1, 64, 0.92},
             // AAC: the AAC decoder's codec id.
             tags_case{"aac_raac.rm", "AAC", nullptr, nullptr, nullptr, fourcc("MP4A"), 0x15002, 44100, 2, 0, 3},
         }) {
        SCOPED_TRACE(c.file);
        opened_file f;
        ASSERT_TRUE(open_real(f, MediaPath(c.file)));
        // A missing tag comes back as null, which `std::string` can't be built from, so it becomes
        // "(none)" and compares like the others.
        auto tag = [&f](const char* name) { return std::string(f.parser->get_tag(name) ? f.parser->get_tag(name) : "(none)"); };
        EXPECT_EQ(tag("Title"), c.title);
        EXPECT_EQ(tag("Artist"), c.artist ? c.artist : "(none)");
        EXPECT_EQ(tag("Copyright"), c.copyright ? c.copyright : "(none)");
        EXPECT_EQ(tag("Comment"), c.comment ? c.comment : "(none)");
        audio_header* sh = f.header();
        ASSERT_NE(sh, nullptr);
        EXPECT_EQ(sh->format, c.format);
        EXPECT_EQ(sh->codec_id, c.codec_id);
        EXPECT_EQ(sh->sample_rate, c.rate);
        EXPECT_EQ(sh->channels, c.channels);
        if (c.block_align) {
            EXPECT_EQ(sh->wf.block_align, c.block_align);
        }
        // ffmpeg writes neither a duration nor time stamps for these codecs.
        if (c.length >= 0) {
            // The 0.92 s of the file without an index is 5 x 0.184 s, the same key packet that the
            // seek test reaches as the last one.
            EXPECT_NEAR(f.parser->get_length(), c.length, 0.01);
        }
    }
}

TEST(RealParser, TheTagReaderReadsTagsAndFormat) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("cook_genr.rm").c_str()), 1);
    EXPECT_STREQ(reader.get_tag("Title"), "合成");
    EXPECT_STREQ(reader.get_tag("Artist"), "测试");
    media_info info{};
    // A mark set beforehand: `get_format` still returns 1 for Cook but must leave the field as it
    // was.
    info.format_code = 7;
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 7) << "not a format the table knows";
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sample_rate, 22050);
    EXPECT_EQ(info.length, 4);
    EXPECT_EQ(reader.close(), 1);
}

TEST(RealParser, NotRealMedia) {
    // Both files go through the same `opened_file`, each with a new parser, so the second open
    // also follows a failed one.
    opened_file f;
    EXPECT_FALSE(open_real(f, MediaPath("wma2_44k_stereo.wma")));
    EXPECT_FALSE(open_real(f, MediaPath("l3_cbr128_44k_joint.mp3")));
}

// Every block of the file's super-blocks, in queue order.
std::vector<demux_packet> read_blocks(opened_file& f) {
    std::vector<demux_packet> blocks;
    // Reading goes on from the stream's present position to its end, so a test can take the blocks
    // once per open.
    demux_stream* ds = f.ctx->audio.get();
    while (ds->fill() == 1) blocks.push_back(*ds->current);
    return blocks;
}

// The file writes 0xA5, super-block, sub-packet y and piece x at the start of
// every piece; a block must hold the piece that the interleaver put there.
TEST(RealParser, GenrSuperBlocksComeOutInPlayingOrder) {
    opened_file f;
    ASSERT_TRUE(open_real(f, MediaPath("cook_genr.rm")));
    // Four sub-packets of 4 x 64 = 256 bytes make a super-block of 1024 bytes, which is 16 blocks
    // of 64.
    const int h = 4, pieces = 4, sps = 64, blocks_per_super = 16;
    std::vector<int> expected(blocks_per_super);  // block -> y * 16 + x
    // `genr_offset` gives the byte where piece x of sub-packet y lands, and dividing by 64 turns
    // it into a block number. The entry packs both: y = 2, x = 1 is stored as 33, and the check
    // below packs the marked bytes the same way.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < pieces; ++x) expected[detail::genr_offset(sps, h, x, y) / sps] = y * 16 + x;

    const auto blocks = read_blocks(f);
    ASSERT_EQ(blocks.size(), 24u * blocks_per_super);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const demux_packet& b = blocks[i];
        // Block 37 is s = 2, k = 5: the sixth block of the third super-block.
        const int s = static_cast<int>(i / blocks_per_super), k = static_cast<int>(i % blocks_per_super);
        ASSERT_EQ(b.len, sps);
        EXPECT_EQ(b.data[0], 0xA5);
        EXPECT_EQ(b.data[1], s);
        EXPECT_EQ(b.data[2] * 16 + b.data[3], expected[static_cast<size_t>(k)]);
        // Only the first block of a super-block carries the key flag, 16; the other fifteen must
        // have none.
        EXPECT_EQ(b.flags, k == 0 ? 16 : 0);
        // A block that starts a sub-packet's place carries that sub-packet's time.
        const double want = k % 4 == 0 ? (s * 4 + k / 4) * 0.046 : 0.0;
        // Block 20 is s = 1, k = 4, so its time is (4 + 1) x 0.046 = 0.23 s; blocks 21 to 23 have
        // 0.
        EXPECT_NEAR(b.pts, want, 1e-9);
    }
}

TEST(RealParser, Int4SuperBlocksComeOutInPlayingOrder) {
    opened_file f;
    ASSERT_TRUE(open_real(f, MediaPath("ra288_int4.rm")));
    const auto blocks = read_blocks(f);
    ASSERT_EQ(blocks.size(), 4u * 18);  // 6 x 114 bytes in 38-byte frames
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const int k = static_cast<int>(i % 18);
        EXPECT_EQ(blocks[i].data[0], 0xA5);
        EXPECT_EQ(blocks[i].data[1], static_cast<int>(i / 18));
        // Piece x of sub-packet y sits at x * 2 * 114 + y * 38: block 6x + y.
        EXPECT_EQ(blocks[i].data[3] * 6 + blocks[i].data[2], k);
    }
}

// Decodes the whole stream with the calls in the order the decoder needs: `preinit`, `init`,
// draining, `uninit`. When `init` fails the result is empty, which the caller's size check then
// reports.
std::vector<int16_t> decode_all(opened_file& f) {
    decoder_internal decoder;
    audio_header* sh = f.header();
    EXPECT_EQ(decoder.preinit(sh), 1);
    if (decoder.init({}) != 1) return {};
    // What the initialisation primed is played first.
    std::vector<int16_t> pcm(static_cast<size_t>(sh->out_len) / 2);
    // `out_len` counts bytes, hence the halving above. This output is saved before draining so
    // that it stands at the front of the result.
    std::memcpy(pcm.data(), sh->out_buffer.data(), pcm.size() * 2);
    const auto rest = engine_test::drain(decoder, sh);
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    decoder.uninit();
    return pcm;
}

TEST(CookCodec, DecodesLikeTheReference) {
    opened_file f;
    ASSERT_TRUE(open_real(f, MediaPath("cook_genr.rm")));
    const auto pcm = decode_all(f);
    const std::string ref_bytes = orvo_test::ReadFileBytes(MediaPath("cook_genr.s16"));
    std::vector<int16_t> ref(ref_bytes.size() / 2);
    // The reference is bare 16-bit samples with no header, taken in the machine's own byte order.
    std::memcpy(ref.data(), ref_bytes.data(), ref.size() * 2);
    // 384 frames of 256 samples; the first two frames give none.
    EXPECT_EQ(pcm.size(), 382u * 256);
    // This must stop the test on a mismatch, since the loop below indexes `ref` by the size of
    // `pcm`.
    ASSERT_EQ(pcm.size(), ref.size());
    int worst = 0;
    // The samples are widened to int before the subtraction, so even opposite extremes can't
    // overflow. Keeping the largest difference gives one failure instead of one per sample.
    for (size_t i = 0; i < pcm.size(); ++i) worst = std::max(worst, std::abs(pcm[i] - ref[i]));
    EXPECT_LE(worst, 1);
}

TEST(CookCodec, RefusesBadSetupsAndOtherCodes) {
    auto* codec = find_codec(0x15017);
    ASSERT_NE(codec, nullptr);
    struct setup_case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> extra;
        int channels;
    };
    // Bytes 4 and 5 are the samples per frame, high byte first: 1, 0 is 256, and 1, 0x2C in a row
    // below is 300. Bytes 6 and 7 are the sub-bands. The joint stereo rows go on with four zero
    // bytes, then two bytes for the start and two for the bits. The "sipr" row uses these good
    // bytes, so only its format code can be the reason for the refusal.
    const std::vector<uint8_t> good = {1, 0, 0, 1, 1, 0, 0, 12};
    for (const setup_case& c : {
             setup_case{"no setup bytes", fourcc("cook"), {}, 1},
             setup_case{"too short", fourcc("cook"), {1, 0, 0, 1, 1, 0}, 1},
             setup_case{"300 samples", fourcc("cook"), {1, 0, 0, 1, 1, 0x2C, 0, 12}, 1},
             setup_case{"54 sub-bands", fourcc("cook"), {1, 0, 0, 1, 1, 0, 0, 54}, 1},
             setup_case{"joint start 51", fourcc("cook"), {2, 0, 0, 3, 2, 0, 0, 12, 0, 0, 0, 0, 0, 51, 0, 5}, 2},
             setup_case{"joint bits 7", fourcc("cook"), {2, 0, 0, 3, 2, 0, 0, 12, 0, 0, 0, 0, 0, 5, 0, 7}, 2},
             setup_case{"sipr", fourcc("sipr"), good, 1},
         }) {
        SCOPED_TRACE(c.what);
        codec_context ctx;
        ctx.channels = c.channels;
        ctx.sample_rate = 22050;
        ctx.block_align = 64;
        ctx.format = c.format;
        ctx.extra = c.extra;
        EXPECT_NE(codec->init(&ctx), 1);
        // `close` follows a failed `init` here, so a codec must cope with a context that was never
        // fully set up.
        codec->close(&ctx);
    }
    // The same context values with a good setup are accepted, which shows that the refusals above
    // come from what each row changed.
    codec_context ctx;
    ctx.channels = 1;
    ctx.sample_rate = 22050;
    ctx.block_align = 64;
    ctx.format = fourcc("cook");
    ctx.extra = good;
    ASSERT_EQ(codec->init(&ctx), 1);
    // An input shorter than a block is left alone.
    uint8_t out[4096];
    // Goes in as the room in `out`, 4096, and comes back as the bytes written, 0 here.
    int out_bytes = sizeof out;
    // 32 bytes, half of the `block_align` of 64.
    const uint8_t half[32] = {};
    EXPECT_EQ(codec->decode(&ctx, out, &out_bytes, half, sizeof half), 0);
    EXPECT_EQ(out_bytes, 0);
    codec->close(&ctx);

    // 28.8 is known but has no decoder.
    auto* ra288 = find_codec(0x13001);
    // The entry exists so that the format can be found and then refused at `init`; the player test
    // sees this as `error_decoder`.
    ASSERT_NE(ra288, nullptr);
    EXPECT_NE(ra288->init(&ctx), 1);
}

TEST(RealParser, SeeksByTheIndexOrByTheKeyPackets) {
    for (const char* file : {"cook_genr.rm", "cook_genr_noindex.rm"}) {
        SCOPED_TRACE(file);
        opened_file f;
        ASSERT_TRUE(open_real(f, MediaPath(file)));
        demux_stream* ds = f.ctx->audio.get();
        // Key packets every 4 x 46 ms: 0.5 s lands on the first at or after it.
        ASSERT_EQ(f.parser->seek(0.5f, 0.0f, seek_absolute), 1);
        // Key packets 2 and 3 are at 0.368 s and 0.552 s, so 0.5 s goes on to the later one.
        EXPECT_NEAR(f.header()->pts, 0.552, 1e-9);
        // A seek leaves a block ready in `current`, with no `fill` needed before it is looked at.
        ASSERT_NE(ds->current, nullptr);
        EXPECT_EQ(ds->current->data[1], 3) << "the first block of super-block 3";
        ASSERT_EQ(f.parser->seek(100.0f, 0.0f, seek_absolute), 1);
        // A target past the end stops at the last known entry: 23 x 0.184 = 4.232 s with the
        // index, 5 x 0.184 = 0.92 s without it.
        EXPECT_NEAR(f.header()->pts, (std::string(file) == "cook_genr.rm" ? 23 : 5) * 0.184, 1e-9) << "the last entry";
        // A negative target is taken as the start.
        ASSERT_EQ(f.parser->seek(-3.0f, 0.0f, seek_absolute), 1);
        EXPECT_EQ(f.header()->pts, 0.0);
        EXPECT_EQ(ds->current->data[1], 0);
    }
}

class RealPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { engine_test::fast_test_output(); }
};

TEST_F(RealPlayerTest, CookPlaysAndTheOthersFindNoDecoder) {
    // Declared before the player, so it is destroyed after it and outlives any event the player
    // still sends.
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    ASSERT_EQ(player.open(MediaPath("cook_genr.rm").c_str(), "test_out"), 1);
    ASSERT_TRUE(cb.wait_for("opened"));
    ASSERT_EQ(player.play(), 1);
    ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
    {
        // The log is shared with the output side, so it is read under its lock.
        std::lock_guard<std::mutex> hold(engine_test::out_log().lock);
        // Two bytes a sample, 195584 in all: the two frames without output add nothing here
        // either.
        EXPECT_EQ(engine_test::out_log().taken.size(), 382u * 256 * 2);
    }
    for (const char* file : {"ra288_int4.rm", "ra144_8k_mono.rm", "ac3_44k_stereo.rm"}) {
        SCOPED_TRACE(file);
        // Without this, the "open_failed" of the previous file would satisfy the wait for the next
        // one.
        cb.clear();
        ASSERT_EQ(player.open(MediaPath(file).c_str(), "test_out"), 1);
        ASSERT_TRUE(cb.wait_for("open_failed"));
        // These files get through the parser and fail only at the decoder, unlike the refused
        // interleavings further down, which give `error_parser`.
        EXPECT_EQ(player.get_error(), error_decoder);
    }
    player.shutdown();
}

TEST_F(RealPlayerTest, AacPlaysAsItsAdtsFileDoes) {
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    std::vector<std::vector<int16_t>> decoded;
    for (const char* file : {"aac_44k_stereo.aac", "aac_raac.rm"}) {
        SCOPED_TRACE(file);
        // Set up anew for each file because the samples are compared whole: any left from the
        // first would make the second longer.
        engine_test::fast_test_output();
        cb.clear();
        ASSERT_EQ(player.open(MediaPath(file).c_str(), "test_out"), 1);
        ASSERT_TRUE(cb.wait_for("opened"));
        ASSERT_EQ(player.play(), 1);
        ASSERT_TRUE(cb.wait_for("stopped", 1, 10000));
        decoded.push_back(engine_test::taken_pcm());
        ASSERT_EQ(player.close(), 1);
    }
    // The same frames: the same sound, the 440 Hz tone at its level.
    EXPECT_EQ(decoded[1].size(), decoded[0].size());
    EXPECT_TRUE(decoded[1] == decoded[0]);
    // 88200 values are one second of stereo, the span measured below. This also keeps two silent
    // runs from passing as equal.
    ASSERT_GE(decoded[1].size(), 2u * 44100);
    EXPECT_NEAR(orvo_test::DominantFrequency(decoded[1], 2, 0, 44100, 300, 600, 44100), 440, 3);
    player.shutdown();
}

TEST(RealParser, TagsAreWrittenOnlyWhereTheyFit) {
    const std::string dir = orvo_test::TempDir("engine_real_tags");
    const std::string path = dir + "/tags.rm";
    // Works on a copy, as setting tags changes the file itself.
    orvo_test::WriteFileBytes(path, orvo_test::ReadFileBytes(MediaPath("ra144_8k_mono.rm")));
    {
        opened_file f;
        ASSERT_TRUE(open_real(f, path));
        f.parser->set_tag("Title", "短");
        // An empty value removes the tag: after reopening, `get_tag` gives null for it rather than
        // an empty string.
        f.parser->set_tag("Comment", "");
    }
    const std::string written = orvo_test::ReadFileBytes(path);
    {
        // A fresh open, so the tags checked here come from the file and not from the parser that
        // set them.
        opened_file f;
        ASSERT_TRUE(open_real(f, path));
        EXPECT_STREQ(f.parser->get_tag("Title"), "短");
        EXPECT_STREQ(f.parser->get_tag("Artist"), "测试歌手");
        EXPECT_STREQ(f.parser->get_tag("Copyright"), "版权");
        EXPECT_EQ(f.parser->get_tag("Comment"), nullptr);
        EXPECT_EQ(read_blocks(f).size(), 151u) << "the packets are where they were";
        // Too long for the chunk: the file is left as it was.
        f.parser->set_tag("Title", std::string(200, 'x').c_str());
    }
    // Compared inside `EXPECT_TRUE` so that a failure doesn't print both files in full.
    EXPECT_TRUE(orvo_test::ReadFileBytes(path) == written);
}

// `good` with its RealAudio header's sub-packet height and frame size (and,
// when not 0, its stream header's largest packet) set to other values.
std::string with_interleaving(std::string good, int h, int frame_size, uint32_t max_packet) {
    const size_t ra = good.find(".ra\xfd");
    const size_t mdpr = good.find("MDPR");
    // An empty result tells the caller that a header wasn't found; it asserts on that before
    // writing anything.
    if (ra == std::string::npos || mdpr == std::string::npos) return {};
    // Overwrites bytes in place, highest first: 16384 in two bytes becomes 0x40, 0x00. The file
    // keeps its length, so chunk sizes and offsets still hold.
    auto put = [&good](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) good[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    };
    put(ra + 40, static_cast<uint32_t>(h), 2);
    put(ra + 42, static_cast<uint32_t>(frame_size), 2);
    if (max_packet) put(mdpr + 20, max_packet, 4);
    return good;
}

// A header may ask for a super-block of up to 64K x 64K bytes: the open
// refuses one that the file's own packets and data could never fill, before
// anything is allocated for it, for the parser, the tag reader (a file added
// to a list) and the player alike.
TEST(RealParser, AnInterleavingTheFileCannotFillFailsTheOpen) {
    struct interleaving_case {
        const char* what;
        const char* file;
        int h, frame_size;
        uint32_t max_packet;
        bool opens;
    };
    // The Cook file holds 24 x 1024 = 24576 bytes of blocks, while 16 x 16384 asks for 262144. The
    // largest case, 65535 x 65472, comes to 4290707520 bytes: it still fits in 32 unsigned bits
    // but not in a signed int. The limits of 256 and 255 test both sides of the rule that a
    // 256-byte packet may equal the stream's largest but not exceed it. The 28.8 file holds 4 x
    // 684 bytes against the 60000000 asked for.
    const interleaving_case cases[] = {
        {"as written", "cook_genr.rm", 4, 256, 0, true},
        {"its packets within the stream's largest", "cook_genr.rm", 4, 256, 256, true},
        {"the largest the two fields give", "cook_genr.rm", 0xFFFF, 0xFFC0, 0, false},
        {"more than the file's data", "cook_genr.rm", 16, 16384, 0, false},
        {"packets bigger than the stream's largest", "cook_genr.rm", 4, 256, 255, false},
        {"28.8 as written", "ra288_int4.rm", 6, 114, 0, true},
        {"28.8 more than the file's data", "ra288_int4.rm", 1000, 60000, 0, false},
    };
    const std::string dir = orvo_test::TempDir("engine_real_interleaving");
    engine_test::fast_test_output();
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            with_interleaving(orvo_test::ReadFileBytes(MediaPath(c.file)), c.h, c.frame_size, c.max_packet);
        ASSERT_FALSE(bytes.empty());
        // `c` refers into the array, so the pointer difference is its index and each case gets its
        // own file name.
        const std::string path = dir + "/" + std::to_string(&c - cases) + ".rm";
        orvo_test::WriteFileBytes(path, bytes);
        {
            opened_file f;
            EXPECT_EQ(open_real(f, path), c.opens);
        }
        tag_reader reader;
        ASSERT_EQ(reader.init(), 1);
        EXPECT_EQ(reader.open(path.c_str()), c.opens ? 1 : 0);
        reader.close();
        if (c.opens) continue;
        cb.clear();
        // The call itself succeeds even for a refused file; the failure comes later as an event.
        ASSERT_EQ(player.open(path.c_str(), "test_out"), 1);
        ASSERT_TRUE(cb.wait_for("open_failed"));
        EXPECT_EQ(player.get_error(), error_parser);
    }
    player.shutdown();
}

// Nothing is expected of the results, since a refusal, an early end and wrong sound are all
// acceptable. Each of the three files gives 7 cut and 30 overwritten versions.
TEST(RealParser, DamagedFilesNeverCrash) {
    const std::string dir = orvo_test::TempDir("engine_real_damaged");
    const std::string path = dir + "/damaged.rm";
    for (const char* file : {"cook_genr.rm", "ra144_8k_mono.rm", "ra288_int4.rm"}) {
        SCOPED_TRACE(file);
        const std::string good = orvo_test::ReadFileBytes(MediaPath(file));
        std::vector<std::string> cases;
        for (size_t cut : {size_t{3}, size_t{20}, size_t{60}, size_t{200}, size_t{400}, good.size() / 2, good.size() - 5})
            cases.push_back(good.substr(0, std::min(cut, good.size())));
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            std::string bad = good;
            uint32_t x = seed * 2654435761u;
            // Odd seeds spare only the first 4 bytes and so hit the headers too; even seeds leave
            // the first 300 alone, so that more of the damage falls on what follows.
            const size_t from = seed % 2 ? 4 : 300;
            for (int n = 0; n < 16; ++n) {
                // The arithmetic wraps at 32 bits and starts from the seed, so a failing case
                // comes out the same on every run.
                x = x * 1664525u + 1013904223u;
                // The remainder keeps the position inside the file, and the top byte of the same
                // number is the value written.
                bad[from + x % (bad.size() - from)] = static_cast<char>(x >> 24);
            }
            cases.push_back(bad);
        }
        for (const std::string& bytes : cases) {
            orvo_test::WriteFileBytes(path, bytes);
            opened_file f;
            if (!open_real(f, path)) continue;
            if (f.header() && f.header()->codec_id == 0x15017) {
                decoder_internal decoder;
                if (decoder.preinit(f.header()) == 1 && decoder.init({}) == 1) {
                    // The limit of 4194304 keeps a damaged file from being drained without end.
                    engine_test::drain(decoder, f.header(), 4u << 20);
                    decoder.uninit();
                }
            } else {
                // The count bounds the loop in case damaged data makes `fill` succeed again and
                // again.
                for (int i = 0; i < 100000 && f.ctx->audio->fill() == 1; ++i) {
                }
            }
            // Seeks after the reading, from wherever the damaged data left the parser.
            f.parser->seek(1.0f, 0.0f, seek_absolute);
        }
    }
}

}  // namespace
}  // namespace engine
