// Every format the engine plays, decoded to its end by orvo-decode and played
// whole through the player: both must end, and both must give exactly the
// samples an independent decoder (ffmpeg, or oggdec for Vorbis) gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/player_impl.h"
#include "tests/engine/mpeg_frame_builder.h"
#include "tests/engine/recording_callback.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace {

using orvo_test::MediaPath;

// Runs a shell command; its standard output, and its exit code in *code.
std::string Capture(const std::string& command, int* code) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

enum class Reference { Ffmpeg, Oggdec };

struct Format {
    const char* file;
    Reference reference;
    const char* reference_file;  // the file the reference decodes, when another holds the same audio
    long long fewer_frames;      // sample frames the engine rightly gives fewer than the reference
    int channels;
};

// FAAD2 gives nothing for the first AAC frame (its overlap); what ffmpeg puts
// there is the encoder's priming silence, so no sound is missing.
const Format kFormats[] = {
    {"l3_cbr128_44k_joint.mp3", Reference::Ffmpeg, nullptr, 0, 2},
    {"l3_vbr_44k_joint.mp3", Reference::Ffmpeg, nullptr, 0, 2},
    // lame's Info frame carries no sound; ffmpeg would also cut the encoder's
    // delay it names, so the reference is the same stream without the frame.
    {"l3_info_frame.mp3", Reference::Ffmpeg, "l3_cbr128_44k_joint.mp3", 0, 2},
    {"l3_cover_art.mp3", Reference::Ffmpeg, nullptr, 0, 2},
    {"l2_192_44k_stereo.mp2", Reference::Ffmpeg, nullptr, 0, 2},
    {"wma2_44k_stereo.wma", Reference::Ffmpeg, nullptr, 0, 2},
    {"wma1_22k_mono.wma", Reference::Ffmpeg, nullptr, 0, 1},
    // ffmpeg cannot read the spread copy; the plain file holds the same audio.
    {"wma2_spread.wma", Reference::Ffmpeg, "wma2_44k_stereo.wma", 0, 2},
    {"vorbis_44k_stereo.ogg", Reference::Oggdec, nullptr, 0, 2},
    {"vorbis_album_gain.ogg", Reference::Oggdec, nullptr, 0, 2},
    {"cook_genr.rm", Reference::Ffmpeg, nullptr, 0, 2},
    {"aac_44k_stereo.aac", Reference::Ffmpeg, nullptr, 1024, 2},
    {"mixed_2.ape", Reference::Ffmpeg, nullptr, 0, 2},
};

// Bytes of 16-bit PCM the reference decoder makes of the format's file.
long long ReferenceBytes(const Format& f) {
    const std::string path = MediaPath(f.reference_file ? f.reference_file : f.file);
    const std::string command = f.reference == Reference::Oggdec
                                    ? "oggdec --quiet --raw -o - '" + path + "'"
                                    : "ffmpeg -v quiet -i '" + path + "' -f s16le -";
    int code = -1;
    const std::string pcm = Capture(command, &code);
    EXPECT_EQ(code, 0) << command;
    return static_cast<long long>(pcm.size()) - f.fewer_frames * 2 * f.channels;
}

TEST(DecodeToEnd, TheDecodeToolEndsWithTheReferenceSampleCount) {
    const std::string dir = orvo_test::TempDir("decode_to_end_tool");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const long long expected = ReferenceBytes(f);
        ASSERT_GT(expected, 0);
        const std::string out = dir + "/out.s16";
        int code = -1;
        // A decoder loop that spins is cut off and fails here (124).
        Capture("timeout 60 '" ORVO_DECODE_PATH "' '" + MediaPath(f.file) + "' '" + out + "' 2>&1", &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(static_cast<long long>(orvo_test::ReadFileBytes(out).size()), expected);
    }
}

TEST(DecodeToEnd, ThePlayerPlaysTheReferenceSampleCount) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.file);
        const long long expected = ReferenceBytes(f);
        engine_test::fast_test_output();
        engine_test::started_player p;
        ASSERT_EQ(p.player.open(MediaPath(f.file).c_str(), "test_out"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("opened"));
        ASSERT_EQ(p.player.play(), 1);
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 30000));
        EXPECT_EQ(static_cast<long long>(engine_test::taken_pcm().size()) * 2, expected);
        EXPECT_EQ(p.callbacks.count("open_failed"), 0);
    }
}

}  // namespace

namespace {

TEST(DecodeToEnd, ATrackThatPlaysNothingFailsRatherThanEnds) {
    // Layer I frames open as MPEG audio, but the decoder makes no sound of
    // them: the player must not call that a normal end.
    const std::string frames = orvo_test::LayerOneFrames(20);
    const std::string path = orvo_test::TempDir("decode_to_end_nothing") + "/layer1.mp1";
    orvo_test::WriteFileBytes(path, frames);
    engine_test::fast_test_output();
    engine_test::started_player p;
    ASSERT_EQ(p.player.open(path.c_str(), "test_out"), 1);
    ASSERT_TRUE(p.callbacks.wait_for("opened"));
    ASSERT_EQ(p.player.play(), 1);
    ASSERT_TRUE(p.callbacks.wait_for("open_failed", 1, 10000));
    EXPECT_EQ(p.player.get_error(), engine::error_decoder);
    EXPECT_EQ(p.callbacks.count("stopped"), 0);
    EXPECT_EQ(p.player.is_end_of_stream(), 0);
    EXPECT_EQ(p.player.get_played_seconds(), 0.0);
}

}  // namespace
