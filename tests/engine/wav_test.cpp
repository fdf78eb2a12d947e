// WAVE files of PCM samples on the PCM parser and decoder: every sample
// width, channel count and common rate decodes to what sox makes of the same
// file, with its length, seeking and the equalizer; other codings are refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/decoders/decoder_dummy.h"
#include "engine/parsers/demux_pcm.h"
#include "tests/engine/parser_harness.h"
#include "tests/support/test_support.h"

namespace {

using engine_test::opened_file;

// Gives the exit code, or -1 when the command did not end by exiting, so a test can tell a refusal
// from a crash.
int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a WAVE file with sox: a noise burst, so that every bit of every
// sample is exercised, then a tone.
std::string MakeWave(const std::string& dir, const std::string& name, const std::string& type, int bits,
                     int channels, int rate, std::string encoding = "") {
    // WAVE stores 8-bit PCM unsigned, wider PCM signed.
    if (encoding.empty()) encoding = bits == 8 ? "unsigned-integer" : "signed-integer";
    const std::string path = dir + "/" + name + ".wav";
    // The colon starts a second effects chain, so one second of noise is followed by one second of
    // tone: two seconds in all. -D turns dither off, which keeps the samples repeatable for the
    // comparisons.
    const std::string command = "sox -D -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -n -t " +
                                type + " -e " + encoding + " -b " + std::to_string(bits) + " '" + path +
                                "' synth 1 whitenoise vol 0.8 : synth 1 sine 440 vol 0.5 2>/dev/null";
    // A failure is recorded but does not stop the caller, which still gets the path.
    EXPECT_EQ(RunShell(command), 0) << command;
    return path;
}

// What sox decodes the file to, as 16-bit samples (no dither: plain rounding).
std::string SoxPcm(const std::string& wav, const std::string& out, const std::string& effects = "") {
    // Effects go after the output name, where sox expects them. The output has no header, so its
    // size is frames * channels * 2.
    const std::string command =
        "sox -D '" + wav + "' -t raw -e signed-integer -b 16 -L '" + out + "' " + effects + " 2>/dev/null";
    EXPECT_EQ(RunShell(command), 0) << command;
    return orvo_test::ReadFileBytes(out);
}

std::string EnginePcm(const std::string& wav, const std::string& out, const std::string& options = "") {
    // Runs the decoder program as a separate process, so a crash there becomes a failed
    // expectation and does not end the test run.
    const std::string command = std::string(ORVO_DECODE_PATH) + " " + options + " '" + wav + "' '" + out + "'";
    EXPECT_EQ(RunShell(command), 0) << command;
    return orvo_test::ReadFileBytes(out);
}

// Reads bytes 20 and 21, right after the 12-byte RIFF header and the 8-byte chunk header, which
// assumes that the format chunk comes first. A file too short for them gives 0.
uint16_t FormatTag(const std::string& wav) {
    const std::string bytes = orvo_test::ReadFileBytes(wav);
    if (bytes.size() < 22) return 0;
    // The casts matter where char is signed: FE FF would otherwise widen to negative numbers
    // instead of making 0xFFFE.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8);
}

struct Layout {
    const char* type;  // sox's file type: "wavpcm" a plain header, "wav" the extensible one where sox uses it
    int bits;
    int channels;
    int rate;
    uint16_t format_tag;  // what the header says: 1, or 0xFFFE extensible
};

// The seek test picks entries 1, 3 and 6 by index, one for each sample width, so new rows belong
// at the end.
const Layout kLayouts[] = {
    {"wavpcm", 8, 1, 8000, 1},     {"wavpcm", 8, 2, 11025, 1},  {"wavpcm", 16, 1, 22050, 1},
    {"wavpcm", 16, 2, 44100, 1},   {"wav", 16, 2, 48000, 1},    {"wavpcm", 24, 1, 32000, 1},
    {"wav", 24, 2, 44100, 0xFFFE}, {"wav", 24, 1, 96000, 0xFFFE}, {"wavpcm", 16, 2, 16000, 1},
};

// Serves as file name as well as trace, so two layouts that agree in these four fields would
// overwrite each other's files.
std::string Name(const Layout& l) {
    return std::string(l.type) + "_" + std::to_string(l.bits) + "_" + std::to_string(l.channels) + "_" +
           std::to_string(l.rate);
}

TEST(WavFile, DecodesLikeSoxInEveryLayout) {
    const std::string dir = orvo_test::TempDir("wav_layouts");
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(Name(l));
        const std::string wav = MakeWave(dir, Name(l), l.type, l.bits, l.channels, l.rate);
        // Makes sure that sox wrote the kind of header the row is meant to cover.
        EXPECT_EQ(FormatTag(wav), l.format_tag);
        const std::string expected = SoxPcm(wav, dir + "/" + Name(l) + ".sox");
        // Two seconds of two-byte samples: 8000 Hz mono gives 32000 bytes. Stopping here avoids
        // comparing against a broken reference.
        ASSERT_EQ(expected.size(), static_cast<size_t>(2 * 2 * l.channels * l.rate));
        const std::string decoded = EnginePcm(wav, dir + "/" + Name(l) + ".s16");
        EXPECT_EQ(decoded.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of both
        // strings.
        EXPECT_TRUE(decoded == expected) << "the samples differ";

        opened_file f;
        ASSERT_TRUE(f.open(wav, std::make_unique<engine::demux_pcm>()));
        EXPECT_DOUBLE_EQ(f.parser->get_length(), 2.0);
        const engine::audio_header* sh = f.header();
        ASSERT_NE(sh, nullptr);
        // The parser reports plain PCM even where the file's own tag is 0xFFFE.
        EXPECT_EQ(sh->wf.format_tag, 1);
        EXPECT_EQ(sh->channels, l.channels);
        EXPECT_EQ(sh->sample_rate, l.rate);
        EXPECT_EQ(sh->wf.bits_per_sample, l.bits);
        // Input counts the file's sample width, output is 16-bit: 24-bit stereo at 44100 Hz is
        // 264600 bytes per second in and 176400 out.
        EXPECT_EQ(sh->in_bytes_per_sec, l.rate * l.channels * l.bits / 8);
        EXPECT_EQ(sh->out_bytes_per_sec, l.rate * l.channels * 2);
    }
}

TEST(WavFile, SeeksToTheSampleSoxTrimsTo) {
    const std::string dir = orvo_test::TempDir("wav_seek");
    for (const Layout& l : {kLayouts[1], kLayouts[3], kLayouts[6]}) {
        SCOPED_TRACE(Name(l));
        const std::string wav = MakeWave(dir, Name(l), l.type, l.bits, l.channels, l.rate);
        const std::string expected = SoxPcm(wav, dir + "/trimmed.sox", "trim 1.25");
        EXPECT_TRUE(EnginePcm(wav, dir + "/sought.s16", "--seek 1.25") == expected) << "the samples differ";

        opened_file f;
        ASSERT_TRUE(f.open(wav, std::make_unique<engine::demux_pcm>()));
        ASSERT_EQ(f.parser->seek(1.25f, 0, engine::seek_absolute), 1);
        // One frame of tolerance is needed because 1.25 seconds at 11025 Hz is frame 13781.25,
        // which does not exist.
        EXPECT_NEAR(f.header()->pts, 1.25, 1.0 / l.rate) << "on a whole frame";
        // Past the end it stops at the end.
        ASSERT_EQ(f.parser->seek(9.0f, 0, engine::seek_absolute), 1);
        EXPECT_DOUBLE_EQ(f.header()->pts, 2.0);
    }
}

TEST(WavFile, TheEqualizerActsOnIt) {
    const std::string dir = orvo_test::TempDir("wav_eq");
    const std::string wav = orvo_test::MediaPath("tone1k_44k_mono.wav");
    // Both runs share the first setting, so the difference in level comes from band 4 alone.
    const std::string flat = EnginePcm(wav, dir + "/flat.s16", "--eq -1:-12");
    const std::string raised = EnginePcm(wav, dir + "/raised.s16", "--eq -1:-12 --eq 4:12");
    auto level = [](const std::string& bytes) {
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        // Level in decibels, so subtracting two of them compares the ratio of the amplitudes.
        return 20 * std::log10(orvo_test::Rms(pcm, 1, 0, 22050, pcm.size() - 22050));
    };
    // More than 88200 bytes means more than 44100 samples, which also keeps pcm.size() - 22050 in
    // level() from wrapping around.
    ASSERT_GT(flat.size(), 88200u);
    EXPECT_NEAR(level(raised) - level(flat), 13.0, 2.5);
}

TEST(WavFile, OtherCodingsAndBrokenHeadersAreRefused) {
    const std::string dir = orvo_test::TempDir("wav_refused");
    struct Refusal {
        const char* name;
        std::string path;
    };
    const std::vector<Refusal> refusals = {
        {"float", MakeWave(dir, "float", "wav", 32, 2, 44100, "floating-point")},
        {"a-law", MakeWave(dir, "alaw", "wav", 8, 1, 8000, "a-law")},
        {"mu-law", MakeWave(dir, "ulaw", "wav", 8, 1, 8000, "u-law")},
        {"ima adpcm", MakeWave(dir, "ima", "wav", 4, 1, 8000, "ima-adpcm")},
        {"ms adpcm", MakeWave(dir, "ms", "wav", 4, 2, 22050, "ms-adpcm")},
        {"32-bit pcm", MakeWave(dir, "pcm32", "wav", 32, 2, 44100)},
        {"four channels", MakeWave(dir, "quad", "wav", 16, 4, 44100)},
    };
    // A plain 16-bit stereo file that the cases below damage in one place each; the offsets they
    // use count on its 44-byte header.
    const std::string good = orvo_test::ReadFileBytes(MakeWave(dir, "good", "wavpcm", 16, 2, 8000));
    std::vector<Refusal> broken = refusals;
    // Writes the bytes under the case's name and adds the file to broken, so that the loop below
    // tries it like the others.
    auto damaged = [&](const char* name, std::string bytes) {
        const std::string path = dir + "/" + name + ".wav";
        orvo_test::WriteFileBytes(path, bytes);
        broken.push_back({name, path});
    };
    damaged("header only", good.substr(0, 12));
    // The format body starts at byte 20, so 30 bytes leave 10 of its 16.
    damaged("format cut short", good.substr(0, 30));
    // Byte 36 is where the data chunk would begin, so the format is complete and nothing follows
    // it.
    damaged("no data chunk", good.substr(0, 36));
    std::string no_format = good;
    // Bytes 12 to 15 are the id of the format chunk; under another name it is an unknown chunk,
    // and the data comes first.
    no_format.replace(12, 4, "junk");
    damaged("data before any format", no_format);
    std::string odd_block = good;
    odd_block[32] = 3;  // block alignment 3 for two 16-bit channels
    damaged("a block alignment that does not fit", odd_block);
    std::string no_rate = good;
    // Bytes 24 to 27 hold the sample rate.
    no_rate.replace(24, 4, std::string(4, '\0'));
    damaged("rate 0", no_rate);
    for (const Refusal& r : broken) {
        SCOPED_TRACE(r.name);
        opened_file f;
        EXPECT_FALSE(f.open(r.path, std::make_unique<engine::demux_pcm>()));
        const std::string command =
            std::string(ORVO_DECODE_PATH) + " '" + r.path + "' '" + dir + "/out.s16' 2>/dev/null";
        // The exit code has to be exactly 1; a process killed by a signal yields another value.
        EXPECT_EQ(RunShell(command), 1) << "refused, not crashed";
    }
}

TEST(WavFile, ToSixteenBits) {
    const uint8_t eight[] = {0, 128, 255};
    int16_t out[3];
    // Eight-bit samples are unsigned around 128, so 255 becomes (255 - 128) * 256 = 32512 and does
    // not reach 32767.
    engine::pcm_to_s16(eight, 8, 3, out);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 32512);
    // 24-bit: 0x7FFFFF saturates, 0x800000 is the lowest, 0x000080 rounds up,
    // 0xFFFF7F (-129) rounds to -1.
    const uint8_t wide[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF};
    int16_t narrow[4];
    // Three bytes a sample, lowest first. Narrowing divides by 256 and rounds: 128 / 256 is 0.5
    // and gives 1, -129 / 256 is about -0.504 and gives -1.
    engine::pcm_to_s16(wide, 24, 4, narrow);
    EXPECT_EQ(narrow[0], 32767);
    EXPECT_EQ(narrow[1], -32768);
    EXPECT_EQ(narrow[2], 1);
    EXPECT_EQ(narrow[3], -1);
}

}  // namespace
