// The Monkey's Audio parser and decoder. No Monkey's Audio encoder is at hand
// here, so these cases cover what must be refused, the tag record, the
// decoder's choice and the decoding of a file of silent frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/codec_ids.h"
#include "engine/decoders/decoder_ape.h"
#include "engine/parsers/demux_ape.h"
#include "engine/player_impl.h"
#include "engine/registry.h"
#include "platform/codec/ape_decompress.h"
#include "tests/engine/parser_harness.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

using engine_test::opened_file;
using orvo_test::MediaPath;

// A Monkey's Audio descriptor ("MAC ", version 3990) with nothing valid after it.
std::string fake_descriptor() {
    std::string b = "MAC ";
    b += std::string("\xA6\x0F\x00\x00", 4);
    b += std::string(44, '\0');
    return b;
}

TEST(ApeParser, RefusesDamagedAndForeignFiles) {
    const std::string dir = orvo_test::TempDir("engine_ape_refused");
    const std::string mp3 = orvo_test::ReadFileBytes(MediaPath("l3_id3v1.mp3"));
    const std::string aac = orvo_test::ReadFileBytes(MediaPath("aac_44k_stereo.aac"));
    struct refusal {
        const char* what;
        std::string bytes;
    };
    const std::vector<refusal> cases = {
        {"empty", std::string()},
        {"an MP3 file named .ape", mp3},
        {"an ADTS file named .ape", aac},
        {"a descriptor and nothing else", fake_descriptor()},
        {"a descriptor followed by junk", fake_descriptor() + std::string(20000, '\x5A')},
        {"only the marker", "MAC "},
        {"an ID3v2 tag and then nothing", std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10)},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/x.ape";
        orvo_test::WriteFileBytes(path, c.bytes);
        opened_file f;
        EXPECT_FALSE(f.open(path, std::make_unique<demux_ape>()));
        int error = 0;
        EXPECT_EQ(platform::codec::ApeDecompress::Create(path, &error), nullptr);
        EXPECT_NE(error, 0);
    }
}

// A header the decoder takes whose sample rate makes the byte rate overflow.
TEST(ApeParser, RefusesASampleRateNoByteRateHolds) {
    auto le = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
        return out;
    };
    std::string file = "MAC " + le(3990, 2) + le(0, 2) + le(52, 4) + le(24, 4) + le(4, 4) + le(0, 4) + le(256, 4) +
                       le(0, 4) + le(0, 4) + std::string(16, '\0');
    file += le(2000, 2) + le(0, 2) + le(73728, 4) + le(1000, 4) + le(1, 4) + le(16, 2) + le(2, 2) + le(1358998596, 4);
    file += le(80, 4) + std::string(256, '\x5A');
    const std::string path = orvo_test::TempDir("engine_ape_rate") + "/rate.ape";
    orvo_test::WriteFileBytes(path, file);
    opened_file f;
    EXPECT_FALSE(f.open(path, std::make_unique<demux_ape>()));
}

std::string le(uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}

// The old layout (before version 3980): compression, flags, channels, rate,
// stored WAV header and tail lengths, frames, blocks of the last frame.
std::string old_header(uint32_t rate, uint32_t wav_header, uint32_t frames, size_t audio_bytes) {
    return "MAC " + le(3950, 2) + le(2000, 2) + le(0, 2) + le(2, 2) + le(rate, 4) + le(wav_header, 4) + le(0, 4) +
           le(frames, 4) + le(4, 4) + std::string(audio_bytes, '\x11');
}

// The descriptor layout: descriptor, header, seek table, WAV header, audio
// data (low and high word) and WAV tail lengths, then the header.
std::string new_header(uint32_t seek_table, uint32_t audio, uint32_t audio_high, uint32_t frames) {
    std::string file = "MAC " + le(3990, 2) + le(0, 2) + le(52, 4) + le(24, 4) + le(seek_table, 4) + le(0, 4) +
                       le(audio, 4) + le(audio_high, 4) + le(0, 4) + std::string(16, '\0');
    file += le(2000, 2) + le(0, 2) + le(73728, 4) + le(1000, 4) + le(frames, 4) + le(16, 2) + le(2, 2) + le(44100, 4);
    return file + le(80, 4) + std::string(256, '\x5A');
}

// Sizes the header states are checked against the file before the decoding
// library sees it (it sizes its tables by them: a 94-byte file made it ask for
// 2 GB), and a rate no recording has is refused.
TEST(ApeParser, HeadersAreHeldToTheFileTheyBegin) {
    struct header_case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    const std::vector<header_case> cases = {
        {"an old header of 48 bytes", old_header(44100, 0, 1, 16), true},
        {"an old header at 40,726,113 Hz", old_header(40726113, 0, 1, 16), false},
        {"an old header at 384,001 Hz", old_header(384001, 0, 1, 16), false},
        {"65,536,000 frames in 94 bytes", old_header(44100, 0, 65536000, 62), false},
        {"a stored WAV header past the end", old_header(44100, 4096, 1, 16), false},
        {"a seek table past the end", new_header(1 << 30, 256, 0, 1), false},
        {"audio data past the end", new_header(4, 257, 0, 1), false},
        {"audio data over 4 GB", new_header(4, 256, 1, 1), false},
        {"more frames than bytes of audio", new_header(4, 256, 0, 257), false},
    };
    const std::string dir = orvo_test::TempDir("engine_ape_sizes");
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/x.ape";
        orvo_test::WriteFileBytes(path, c.bytes);
        opened_file f;
        EXPECT_EQ(f.open(path, std::make_unique<demux_ape>()), c.opens);
    }
}

TEST(ApeParser, ThePlayerReportsAFileItCannotOpen) {
    const std::string dir = orvo_test::TempDir("engine_ape_player");
    const std::string path = dir + "/broken.ape";
    orvo_test::WriteFileBytes(path, fake_descriptor() + std::string(4000, '\x33'));
    engine_test::recording_callback cb;
    player_impl player;
    player.set_callback(&cb);
    ASSERT_EQ(player.start(), 1);
    player.open(path.c_str(), "test_out");
    EXPECT_TRUE(cb.wait_for("open_failed"));
    player.shutdown();
}

TEST(ApeParser, TheTagRecordIsTheLast128BytesStartingWithTag) {
    const std::string dir = orvo_test::TempDir("engine_ape_tag");
    uint8_t record[128];
    const std::string tagged = dir + "/tagged.ape";
    orvo_test::WriteFileBytes(tagged, std::string(300, 'x') + "TAG" + std::string(125, 'y'));
    EXPECT_EQ(platform::codec::GetID3Tag(tagged, record), 0);
    EXPECT_EQ(record[3], 'y');
    const std::string plain = dir + "/plain.ape";
    orvo_test::WriteFileBytes(plain, std::string(300, 'x'));
    EXPECT_NE(platform::codec::GetID3Tag(plain, record), 0);
    const std::string tiny = dir + "/tiny.ape";
    orvo_test::WriteFileBytes(tiny, "TAG");
    EXPECT_NE(platform::codec::GetID3Tag(tiny, record), 0);
    EXPECT_NE(platform::codec::GetID3Tag(dir + "/missing.ape", record), 0);
}

// The library reports its samples as format tag 1: still its own decoder,
// not the PCM pass-through, must take the stream.
TEST(ApeDecoder, DecodesAFileToItsLengthWithItsOwnDecoder) {
    opened_file f;
    ASSERT_TRUE(f.open(MediaPath("mixed_2.ape"), std::make_unique<demux_ape>()));
    audio_header* sh = f.header();
    ASSERT_NE(sh, nullptr);
    audio_decoder* decoder = choose_decoder(sh, {});
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->id(), decoder_ape::decoder_id);
    const std::vector<int16_t> pcm = engine_test::drain(*decoder, sh);
    decoder->uninit();
    EXPECT_EQ(pcm.size(), 2u * 88200u) << "2 s of 44.1 kHz stereo";
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), static_cast<long>(pcm.size())) << "silent frames";
}

TEST(ApeDecoder, TakesOnlyMonkeysAudioAndNeedsItsParser) {
    audio_header sh;
    decoder_ape decoder;
    sh.codec_id = 0x15002;
    EXPECT_EQ(decoder.preinit(&sh), 0);
    sh.codec_id = codec_ape;
    ASSERT_EQ(decoder.preinit(&sh), 1);
    EXPECT_EQ(decoder.init({}), 0) << "no queue, no decompressor";
}

}  // namespace
}  // namespace engine
