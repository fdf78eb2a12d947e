// The MPEG audio parser and decoder components through the engine's stream
// and parser choosers: what a file opens as, tags, length, seeking, the
// 16-bit output, and bad input (junk, big ID3v2 tags, cuts, bit flips, empty
// and free-format files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/decoders/decoder_mpg.h"
#include "engine/decoders/mpeg_frame_decoder.h"
#include "engine/parsers/demux_mp3.h"
#include "tests/engine/mpeg_frame_builder.h"
#include "tests/support/test_support.h"
#include "tools/engine_file.h"

namespace {

using tools::engine_file;

std::string Media(const char* name) { return orvo_test::ReadFileBytes(orvo_test::MediaPath(name)); }

// Call this only from a running test, since it asks for that test's name. Writing the same name
// twice in one test replaces the file.
std::string Write(const std::string& name, const std::string& bytes) {
    // A folder per test: ctest runs the tests of this file side by side.
    static std::string dir;
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The path is expected to hold the test's name, so a test's first call makes the folder and
    // its later calls reuse it.
    if (dir.find(test) == std::string::npos) dir = orvo_test::TempDir("mpeg_parser_" + test);
    const std::string path = dir + "/" + name;
    orvo_test::WriteFileBytes(path, bytes);
    return path;
}

// Every packet of the opened file: (file position, length).
std::vector<std::pair<int64_t, int>> Packets(engine_file& f) {
    // Reading goes on to the end of the stream, so a caller that needs the packets again must seek
    // or open the file anew.
    std::vector<std::pair<int64_t, int>> out;
    uint8_t* data = nullptr;
    int len;
    while ((len = f.header()->ds->get_packet(&data)) >= 0) out.emplace_back(f.header()->ds->pos, len);
    return out;
}

// All 16-bit output of the decoder component.
std::vector<int16_t> DecodeS16(engine_file& f) {
    engine::decoder_mpg dec;
    std::vector<int16_t> out;
    // A refusal gives the same empty result as a stream without sound.
    if (dec.preinit(f.header()) != 1 || dec.init(engine::cancel_token()) != 1) return out;
    std::vector<uint8_t> buf(engine::decoder_mpg::out_buffer_bytes);
    // The end flag stops the loop, not a call without output: a frame that yields nothing may
    // still have good ones after it.
    while (!f.header()->ds->eof) {
        const int got = dec.decode(buf.data(), 0, static_cast<int>(buf.size()));
        if (got > 0) {
            const auto* s = reinterpret_cast<const int16_t*>(buf.data());
            // `got` counts bytes, so half of it is the number of samples, with the channels
            // interleaved.
            out.insert(out.end(), s, s + got / 2);
        }
    }
    dec.uninit();
    return out;
}

TEST(MpegParser, OpensStreamsWithTheirFormat) {
    struct expect {
        const char* file;
        int format, codec, channels, rate, bitrate, samples;
    };
    // Layer III files carry tag 0x55 and layer II files 0x50, each with its own codec id. The last
    // column counts samples per channel in a frame: 576 for the MPEG-2 and MPEG-2.5 layer III
    // files, otherwise 1152.
    const expect cases[] = {
        {"l3_cbr128_44k_joint.mp3", 0x55, 0x15001, 2, 44100, 128, 1152},
        {"l3_cbr64_44k_mono.mp3", 0x55, 0x15001, 1, 44100, 64, 1152},
        {"l3_mpeg2_22k_stereo.mp3", 0x55, 0x15001, 2, 22050, 48, 576},
        {"l3_mpeg25_8k_mono.mp3", 0x55, 0x15001, 1, 8000, 16, 576},
        {"l2_96_48k_mono.mp2", 0x50, 0x15000, 1, 48000, 96, 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        engine_file f(orvo_test::MediaPath(c.file));
        ASSERT_EQ(f.error(), "");
        EXPECT_EQ(f.parser()->type(), 17);
        const engine::audio_header* sh = f.header();
        EXPECT_EQ(sh->wf.format_tag, c.format);
        EXPECT_EQ(sh->codec_id, c.codec);
        EXPECT_EQ(sh->channels, c.channels);
        EXPECT_EQ(static_cast<int>(sh->wf.samples_per_sec), c.rate);
        // One kbit/s is 125 bytes per second, so 128 kbit/s gives 16000.
        EXPECT_EQ(static_cast<int>(sh->wf.avg_bytes_per_sec), c.bitrate * 125);
        EXPECT_EQ(sh->in_bytes_per_sec, c.bitrate * 125);
        EXPECT_EQ(sh->out_bytes_per_sec, 2 * c.channels * c.rate);
        // block_align carries the samples of a frame here, not a number of bytes.
        EXPECT_EQ(sh->wf.block_align, c.samples);
        EXPECT_EQ(sh->wf.bits_per_sample, 16);
        EXPECT_FALSE(sh->vbr);
    }
}

// The control call's own answer tells the two cases apart: 2 for the constant-rate file, 1 for the
// variable-rate one.
TEST(MpegParser, LengthIsEstimatedForConstantAndMeasuredForVariableRate) {
    {
        const std::string bytes = Media("l3_cbr128_44k_joint.mp3");
        engine_file f(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
        double seconds = 0;
        EXPECT_EQ(f.parser()->control(engine::demux_ctrl_get_length, &seconds), 2);
        // At 128 kbit/s a second takes 16000 bytes. The division is between integers, so the
        // expected length is in whole seconds with the rest dropped.
        EXPECT_EQ(seconds, static_cast<double>(static_cast<int64_t>(bytes.size()) / 16000));
    }
    {
        engine_file f(orvo_test::MediaPath("l3_vbr_44k_joint.mp3"));
        ASSERT_TRUE(f.header()->vbr);
        // Counting the packets gives the length independently of the parser's answer: each frame
        // lasts 1152 / 44100 s, about 26 ms.
        const size_t frames = Packets(f).size();
        double seconds = 0;
        EXPECT_EQ(f.parser()->control(engine::demux_ctrl_get_length, &seconds), 1);
        EXPECT_NEAR(seconds, static_cast<double>(frames) * 1152 / 44100, 1e-3);
    }
}

TEST(MpegParser, LengthAndPacketsLeaveOutTagsAndTheInfoFrame) {
    // The same three seconds of sound: plain, after lame's Info frame, and
    // after a 120 KB ID3v2 tag with cover art.
    engine_file plain(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    const auto plain_packets = Packets(plain);
    for (const char* name : {"l3_cbr128_44k_joint.mp3", "l3_info_frame.mp3", "l3_cover_art.mp3"}) {
        SCOPED_TRACE(name);
        engine_file f(orvo_test::MediaPath(name));
        ASSERT_EQ(f.error(), "");
        double seconds = 0;
        EXPECT_EQ(f.parser()->control(engine::demux_ctrl_get_length, &seconds), 2);
        EXPECT_EQ(seconds, 3.0);
        const auto packets = Packets(f);
        ASSERT_EQ(packets.size(), plain_packets.size());
        // Tags shift the absolute positions, so the distance from the first packet to the last is
        // compared instead.
        EXPECT_EQ(packets.back().first - packets.front().first,
                  plain_packets.back().first - plain_packets.front().first);
    }
}

TEST(MpegParser, ReadsId3v1Tags) {
    std::string bytes = Media("l3_cbr128_44k_joint.mp3");
    // ID3v1 is a fixed block of 128 bytes at the end of a file: title at 3, artist at 33, album at
    // 63, year at 93, comment at 97 and genre at 127. The zeros left over end the shorter texts.
    std::string tag(128, '\0');
    std::memcpy(&tag[0], "TAG", 3);
    std::memcpy(&tag[3], "A Title", 7);
    std::memcpy(&tag[33], "Some Artist  ", 13);
    std::memcpy(&tag[63], "Album", 5);
    std::memcpy(&tag[93], "1999", 4);
    std::memcpy(&tag[97], "note", 4);
    // In ID3v1.1 byte 126 is the track number if byte 125 is zero, so the comment must stay short
    // enough to leave that zero in place.
    tag[97 + 29] = 7;
    struct genre_case {
        int byte;
        const char* name;
    };
    for (const genre_case g : {genre_case{17, "Rock"}, genre_case{200, "Unknown"}, genre_case{147, "Synthpop"}}) {
        tag[127] = static_cast<char>(g.byte);
        const std::string path = Write("tagged.mp3", bytes + tag);
        engine_file f(path);
        ASSERT_EQ(f.error(), "");
        EXPECT_STREQ(f.parser()->get_tag("title"), "A Title");
        // The lookup ignores case and accepts this shortened name. Below, the artist's trailing
        // spaces are kept as stored.
        EXPECT_STREQ(f.parser()->get_tag("Tit"), "A Title");
        EXPECT_STREQ(f.parser()->get_tag("Artist"), "Some Artist  ");
        EXPECT_STREQ(f.parser()->get_tag("Album"), "Album");
        EXPECT_STREQ(f.parser()->get_tag("Year"), "1999");
        EXPECT_STREQ(f.parser()->get_tag("Comment"), "note");
        EXPECT_STREQ(f.parser()->get_tag("Track"), "7");
        EXPECT_STREQ(f.parser()->get_tag("Genre"), g.name);
        // The audio range must stop exactly where the appended tag begins.
        EXPECT_EQ(f.context()->movi_end, static_cast<int64_t>(bytes.size()));
        // The tag is not audio: no packet reaches into it.
        for (const auto& [pos, len] : Packets(f)) EXPECT_LE(pos + len, static_cast<int64_t>(bytes.size()));
    }
}

// Changed tags are written at close: over the old ID3v1 tag, or appended to a
// file that had none (its last frames are never written over).
TEST(MpegParser, WritesChangedTagsAtClose) {
    const std::string audio = Media("l3_cbr128_44k_joint.mp3");
    const std::string path = Write("retag.mp3", audio);
    {
        // The file closes at the end of this block, so its bytes can be checked only after the
        // brace.
        engine_file f(path);
        ASSERT_EQ(f.error(), "");
        EXPECT_EQ(f.parser()->set_tag("Title", "New Title"), 1);
        EXPECT_EQ(f.parser()->set_tag("Genre", "Rock"), 1);
    }
    std::string bytes = orvo_test::ReadFileBytes(path);
    // The file grew by one tag and the audio before it is unchanged, so the tag was appended.
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.substr(0, audio.size()), audio);
    EXPECT_EQ(bytes.substr(audio.size(), 12), std::string("TAGNew Title", 12));
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 17);
    {
        engine_file f(path);
        EXPECT_STREQ(f.parser()->get_tag("Title"), "New Title");
        EXPECT_STREQ(f.parser()->get_tag("Genre"), "Rock");
        f.parser()->set_tag("Title", "Other");
        f.parser()->set_tag("Genre", "No Such Genre");
    }
    bytes = orvo_test::ReadFileBytes(path);
    // The size is the same as after the first round, so the second tag replaced the first instead
    // of following it.
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.substr(audio.size(), 8), std::string("TAGOther", 8));
    // A genre name that is not in the list is stored as 255, where "Rock" gave its number 17.
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 0xFF);
}

TEST(MpegParser, FindsAudioAfterJunkAndSkipsLargeId3v2Tags) {
    const std::string audio = Media("l3_cbr128_44k_joint.mp3");
    std::mt19937 rng(9);
    std::string junk(20 * 1024, '\0');
    for (auto& c : junk) c = static_cast<char>(rng() & 0x7F);  // no sync bytes in it
    {
        engine_file f(Write("junk.mp3", junk + audio));
        ASSERT_EQ(f.error(), "");
        EXPECT_EQ(f.context()->movi_start, 20 * 1024);
        EXPECT_EQ(Packets(f).front().first, 20 * 1024);
    }
    // A 500 KB ID3v2 tag full of bytes that look like frame headers.
    const int size = 500 * 1024;
    std::string tag = "ID3";
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    tag += std::string("\x03\x00\x00", 3);
    // ID3v2 sizes hold 7 bits per byte, highest part first: 512000 becomes 0, 31, 32, 0, since 31
    // * 16384 + 32 * 128 = 512000. The ten header bytes are not counted, hence 10 + size below.
    tag.push_back(static_cast<char>((size >> 21) & 0x7F));
    tag.push_back(static_cast<char>((size >> 14) & 0x7F));
    tag.push_back(static_cast<char>((size >> 7) & 0x7F));
    tag.push_back(static_cast<char>(size & 0x7F));
    std::string body(size, '\0');
    // FF FB 78 78 reads as a layer III header for 96 kbit/s at 32 kHz. It recurs every 97 bytes,
    // so a parser that searched the tag instead of skipping it would meet over five thousand of
    // them.
    for (size_t i = 0; i < body.size(); ++i) body[i] = (i % 97 == 0) ? '\xFF' : (i % 97 == 1) ? '\xFB' : 'x';
    engine_file f(Write("big_id3v2.mp3", tag + body + audio));
    ASSERT_EQ(f.error(), "");
    EXPECT_EQ(f.context()->movi_start, 10 + size);
    const auto packets = Packets(f);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.front().first, 10 + size);
}

TEST(MpegParser, RefusesWhatIsNotMpegAudio) {
    std::string free_format;
    for (int i = 0; i < 40; ++i) {
        // The headers stand a regular 417 bytes apart, as at 128 kbit/s and 44.1 kHz, but give no
        // bit rate from which to work out that distance.
        std::string frame(417, '\0');
        frame[0] = '\xFF';
        frame[1] = '\xFB';
        frame[2] = '\x00';  // bit-rate index 0: free format
        free_format += frame;
    }
    // The standard fixes this generator's sequence for a given seed, so the noise is the same in
    // every run and the outcome cannot vary by chance.
    std::mt19937 rng(5);
    std::string noise(100000, '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    // The last case has three bytes, one fewer than a frame header needs.
    const std::pair<const char*, std::string> cases[] = {
        {"empty.mp3", ""}, {"free_format.mp3", free_format}, {"noise.mp3", noise}, {"short.mp3", "\xFF\xFB\x90"}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        engine_file f(Write(name, bytes));
        EXPECT_NE(f.error(), "");
    }
}

TEST(MpegParser, SeekSkipsWholeFrames) {
    // 33 seconds: the 3-second stream eleven times over.
    const std::string one = Media("l3_cbr128_44k_joint.mp3");
    std::string many;
    for (int i = 0; i < 11; ++i) many += one;
    const std::string path = Write("long.mp3", many);
    std::vector<int64_t> starts;
    {
        engine_file f(path);
        // The frame positions come from a separate opening, because listing them uses up the
        // stream.
        for (const auto& p : Packets(f)) starts.push_back(p.first);
    }
    ASSERT_GT(starts.size(), 1200u);
    engine_file f(path);
    ASSERT_EQ(f.parser()->seek(30.0f, 0.0f, engine::seek_absolute), 1);
    // 44100 * 30 / 1152 = 1148 frames skipped, truncated.
    const auto after = Packets(f);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().first, starts[1148]);
    // 1148 frames last about 29.989 s, so the time is that of the frame reached, not the 30 s
    // asked for. It is checked after the packets were read, so reading them must leave it alone.
    EXPECT_NEAR(f.header()->pts, 1148 * 1152.0 / 44100, 1e-3);
    // Back to 10 s: from the start again.
    ASSERT_EQ(f.parser()->seek(10.0f, 0.0f, engine::seek_absolute), 1);
    // The stream stood at its end before this seek, so seeking has to work from there too. 441000
    // / 1152 truncates to frame 382.
    EXPECT_EQ(Packets(f).front().first, starts[static_cast<size_t>(44100 * 10 / 1152)]);
}

TEST(MpegDecoder, ConvertsTo16BitByClippingScalingAndTruncating) {
    const float in[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -7.0f, 0.99999f, 1.5f / 32767, -1.5f / 32767,
                        0.9f / 32767, -0.9f / 32767};
    // Input is clipped to -1..1, multiplied by 32767 and cut toward zero: 0.5 gives 16383.5 and so
    // 16383, 0.99999 gives about 32766.67 and so 32766. Negative full scale is therefore -32767,
    // not -32768.
    const int16_t want[] = {0, 16383, -16383, 32767, -32767, 32767, -32767, 32766, 1, -1, 0, 0};
    int16_t out[12];
    engine::mpeg_float_to_s16(in, out, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], want[i]) << "sample " << i << " = " << in[i];
}

TEST(MpegDecoder, GivesOneFrameOfConvertedSamplesPerCall) {
    engine_file f(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    engine::audio_header* sh = f.header();
    engine::decoder_mpg dec;
    engine::audio_header other;
    // This id is neither of the two the parser gives layer II and layer III files, and preinit
    // must turn it down.
    other.codec_id = 0x15002;
    EXPECT_EQ(dec.preinit(&other), 0);
    ASSERT_EQ(dec.preinit(sh), 1);
    EXPECT_EQ(sh->in_size, 0);
    EXPECT_EQ(sh->out_size, 192000);
    ASSERT_EQ(dec.init(engine::cancel_token()), 1);
    std::vector<uint8_t> buf(192000);
    // A stereo frame needs 1152 * 2 * 2 = 4608 bytes. With one byte less the call gives nothing,
    // not part of a frame.
    EXPECT_EQ(dec.decode(buf.data(), 0, 4607), 0);  // no room for a frame
    // The buffer has room for 41 frames and the second argument is 100000, yet one call still
    // gives a single frame.
    EXPECT_EQ(dec.decode(buf.data(), 100000, 192000), 4608);
    dec.uninit();

    // The whole stream: exactly the frame decoder's floats by the 16-bit rule.
    engine_file g(orvo_test::MediaPath("l3_bursts_44k_joint.mp3"));
    const std::vector<int16_t> got = DecodeS16(g);
    const std::string bytes = Media("l3_bursts_44k_joint.mp3");
    // One decoder takes all the frames in order, because a frame can depend on the bit reservoir
    // and filter history of those before it. A new decoder per frame would give other samples.
    engine::mpeg_frame_decoder frames;
    std::vector<int16_t> want;
    size_t p = 0;
    while (p + 4 <= bytes.size()) {
        engine::mpeg_header h;
        const auto* d = reinterpret_cast<const uint8_t*>(bytes.data()) + p;
        if (!engine::parse_mpeg_header(d, &h)) {
            ++p;
            continue;
        }
        float fl[2304];
        int16_t s[2304];
        int n = 0;
        // The length is limited to what the file still holds, since the last frame may be cut
        // short.
        if (frames.decode(d, std::min<size_t>(static_cast<size_t>(h.frame_bytes), bytes.size() - p), fl, 2304, &n)) {
            engine::mpeg_float_to_s16(fl, s, n);
            want.insert(want.end(), s, s + n);
        }
        p += static_cast<size_t>(h.frame_bytes);
    }
    EXPECT_EQ(got, want);
}

// After a seek the decoder starts afresh, exactly as a decoder that never
// heard what came before: no bit reservoir or filter history from the old place.
TEST(MpegDecoder, StartsAfreshAfterASeek) {
    // Makes the same seek and four decode calls whether or not twenty frames were decoded first,
    // so any difference in the result comes from what was heard before.
    auto frames_after_seek = [](bool decode_before) {
        engine_file f(orvo_test::MediaPath("l3_bursts_44k_joint.mp3"));
        engine::decoder_mpg dec;
        EXPECT_EQ(dec.preinit(f.header()), 1);
        EXPECT_EQ(dec.init(engine::cancel_token()), 1);
        std::vector<uint8_t> buf(engine::decoder_mpg::out_buffer_bytes);
        if (decode_before)
            for (int i = 0; i < 20; ++i) dec.decode(buf.data(), 0, static_cast<int>(buf.size()));
        EXPECT_EQ(f.parser()->seek(1.5f, 0.0f, engine::seek_absolute), 1);
        std::vector<int16_t> out;
        for (int i = 0; i < 4; ++i) {
            const int got = dec.decode(buf.data(), 0, static_cast<int>(buf.size()));
            const auto* s = reinterpret_cast<const int16_t*>(buf.data());
            if (got > 0) out.insert(out.end(), s, s + got / 2);
        }
        dec.uninit();
        return out;
    };
    const std::vector<int16_t> fresh = frames_after_seek(false);
    // Each call must give a full stereo frame, including the first after the seek. Without this
    // check, two empty results would also compare equal.
    ASSERT_EQ(fresh.size(), 4u * 2304);
    EXPECT_EQ(frames_after_seek(true), fresh);
}

TEST(MpegDecoder, LayerOneOpensAndGivesNoSamples) {
    const std::string frames = orvo_test::LayerOneFrames(20);
    engine_file f(Write("layer1.mp1", frames));
    ASSERT_EQ(f.error(), "");
    EXPECT_EQ(f.header()->codec_id, 0x15000);
    EXPECT_TRUE(DecodeS16(f).empty());
}

// Truncated, bit-flipped and padded-with-garbage files play what is left
// and end; under the sanitizers nothing reads outside a buffer.
TEST(MpegDecoder, DamagedFilesPlayWhatIsLeft) {
    const std::string audio = Media("l3_cbr160_44k_stereo.mp3");
    std::mt19937 rng(11);
    std::string flipped = audio;
    // The flips can land anywhere, frame headers included, and the fixed seed puts them in the
    // same places in every run.
    for (int i = 0; i < 300; ++i) flipped[rng() % flipped.size()] ^= static_cast<char>(1 << (rng() % 8));
    std::string garbage_between;
    // Frames at 160 kbit/s and 44.1 kHz are 522 or 523 bytes long, so pieces of 5000 bytes do not
    // keep to frame borders and the garbage also lands inside frames.
    for (size_t at = 0; at < audio.size(); at += 5000) {
        garbage_between += audio.substr(at, 5000);
        for (int i = 0; i < 333; ++i) garbage_between.push_back(static_cast<char>(rng()));
    }
    const std::pair<const char*, std::string> cases[] = {
        {"cut.mp3", audio.substr(0, audio.size() / 2 + 77)},
        {"flipped.mp3", flipped},
        {"garbage_between.mp3", garbage_between},
        {"l2_cut.mp2", Media("l2_twolame_44k_joint.mp2").substr(0, 20000)}};
    // This is 116 frames of 1152 samples in two channels.
    const size_t full = 267264;  // samples of the whole stream
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        engine_file f(Write(name, bytes));
        ASSERT_EQ(f.error(), "");
        const std::vector<int16_t> pcm = DecodeS16(f);
        EXPECT_FALSE(pcm.empty());
        // Random bytes can pass for a frame header, so the output may exceed the whole stream by
        // up to two stereo frames.
        EXPECT_LE(pcm.size(), full + 2304 * 2);
    }
}

}  // namespace
