// Audio CD tracks from BIN/CUE images made here (ffmpeg tones padded to whole
// 2352-byte sectors), read through libcdio's image driver: the table of
// contents, the stream's spans and seeks, decoding and playing every track to
// its exact bytes, and the failures (no drive, no library, a data track, a
// track past the last, a truncated image).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/demuxer.h"
#include "engine/player_impl.h"
#include "engine/registry.h"
#include "engine/streams/stream_cd.h"
#include "tests/engine/recording_callback.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace {

// One sector is 1/75 second of sound: 44100 frames of 4 bytes make 176400 bytes a second, and
// 176400 / 75 = 2352.
constexpr int kSector = 2352;

// The code stays -1 when the pipe could not be opened or the command did not exit normally, so it
// never matches an expected 0 or 1.
struct ToolRun {
    int code = -1;
    std::string output;
};

// Runs a command through the shell with its error output merged into the same pipe. Tests that
// compare the whole output therefore also fail on a stray message.
ToolRun Execute(const std::string& command) {
    ToolRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes a sector number as the minutes:seconds:frames time of a cue sheet, with 75 frames to a
// second. Sector 233 gives 00:03:08, since 233 = 3 * 75 + 8.
std::string Msf(int sectors) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / (75 * 60), sectors / 75 % 60, sectors % 75);
    return text;
}

// A disc image: one .bin holding every track, and its .cue sheet.
struct CdImage {
    std::string cue;
    std::string bin;
    std::vector<std::string> tracks;  // each track's bytes, whole sectors
    std::vector<int> starts;          // first sector of each track, then the end
    std::string toc;                  // what orvo-cd toc prints

    // Tracks of the given lengths (seconds) cut from one rising tone, so no
    // two stretches of the disc sound alike; a track whose length is
    // negative is a data track of that many seconds.
    CdImage(const std::string& name, const std::vector<double>& seconds) {
        const std::string dir = orvo_test::TempDir(name);
        bin = dir + "/disc.bin";
        cue = dir + "/disc.cue";
        double total = 0;
        // Data tracks take nothing from the tone, so only positive lengths count towards it.
        for (double s : seconds) total += s > 0 ? s : 0;
        const std::string raw = dir + "/tone.raw";
        // Two expressions split by a bar give two different channels, so swapped channels would
        // show in a byte comparison. The extra 0.1 second keeps the last track's cut from running
        // out of tone.
        const std::string command = "ffmpeg -v quiet -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+150*t)*t)|0.4*sin(2*PI*(300+90*t)*t):s=44100:d=" +
                                    std::to_string(total + 0.1) + "\" -f s16le " + raw;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const std::string tone = orvo_test::ReadFileBytes(raw);
        size_t taken = 0;
        // The sheet names its image without a folder, so a copy of the sheet goes with whichever
        // disc.bin lies beside it.
        std::string sheet = "FILE \"disc.bin\" BINARY\n";
        std::string image;
        int at = 0;
        for (size_t i = 0; i < seconds.size(); ++i) {
            const bool data = seconds[i] < 0;
            std::string bytes;
            if (data) {
                // The sector count is cut to a whole number before it is multiplied: -0.5 gives 37
                // sectors, not 37.5.
                bytes.assign(static_cast<size_t>(-seconds[i] * 75) * kSector, '\x5A');
            } else {
                // Frames are counted first and then multiplied by 4, so a cut never splits a
                // stereo frame and the next track begins on a left sample.
                const size_t length = static_cast<size_t>(seconds[i] * 44100) * 4;
                bytes = tone.substr(taken, length);
                taken += length;
                // Rounds up to whole sectors with silence. 3.1 seconds is 546840 bytes, or 232.5
                // sectors, so the first track becomes 233 sectors, 548016 bytes.
                bytes.resize((bytes.size() + kSector - 1) / kSector * kSector, '\0');
            }
            char line[96];
            // All tracks share one image file, so each index is the track's distance from the
            // start of the disc. Track numbers count from 1, while the vectors count from 0.
            std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %s\n", i + 1,
                          data ? "MODE1/2352" : "AUDIO", Msf(at).c_str());
            sheet += line;
            starts.push_back(at);
            at += static_cast<int>(bytes.size() / kSector);
            tracks.push_back(bytes);
            image += bytes;
        }
        // The closing entry gives the last track an end too: track i of the vectors spans
        // starts[i] to starts[i + 1].
        starts.push_back(at);
        orvo_test::WriteFileBytes(bin, image);
        orvo_test::WriteFileBytes(cue, sheet);
        toc = "drives 1\ntracks 1 " + std::to_string(seconds.size()) + "\n";
        for (size_t i = 0; i < seconds.size(); ++i) {
            const int start = starts[i];
            const int end = starts[i + 1];
            // The last number is the length in whole seconds, rounded down by the integer
            // division: 233 sectors are 548016 bytes, which gives 3.
            toc += "track " + std::to_string(i + 1) + " " + std::to_string(start) + " " + std::to_string(end) +
                   " " + std::to_string(static_cast<long long>(end - start) * kSector / 176400) +
                   (seconds[i] < 0 ? " data\n" : " audio\n");
        }
    }
    // A prefix for a shell command that sets the device for that child process alone. The trailing
    // space lets the program, or a further assignment for env, follow directly.
    std::string env() const { return "env ORVO_CD_DEVICE=" + cue + " "; }
};

// Ten tracks: the first long enough to seek into, the others short and of
// lengths that need padding.
const CdImage& TenTracks() {
    // Built on first use and then shared by the tests of the process, so ffmpeg runs once for it.
    static const CdImage image("cd_ten_tracks", {3.1, 0.33, 0.41, 0.25, 0.5, 0.27, 0.3, 0.45, 0.2, 0.37});
    return image;
}

// The device the stream reads, for one test.
class UseDevice {
public:
    // The variable belongs to the whole process, and the destructor removes it instead of
    // restoring an earlier value, so two of these must not overlap. Tests declare it before an
    // OpenedTrack, which then closes while the device is still set.
    explicit UseDevice(const std::string& device) { setenv("ORVO_CD_DEVICE", device.c_str(), 1); }
    ~UseDevice() { unsetenv("ORVO_CD_DEVICE"); }
};

std::string Url(int track) { return "cd://0/" + std::to_string(track); }

// The track opened through the engine's own choosers.
struct OpenedTrack {
    // Stays null when no stream was chosen or it did not open. The parser can be null even with an
    // open stream, so tests check both before use.
    engine::stream* st = nullptr;
    std::unique_ptr<engine::demux_context> ctx;
    engine::demuxer* parser = nullptr;
    explicit OpenedTrack(const std::string& url) {
        const engine::cancel_token token;
        st = engine::choose_stream(url.c_str(), token);
        int type = -1;
        if (!st || st->open(url.c_str(), &type, 0, token) != 1) {
            // A stream that failed to open is forgotten here, so the destructor does not close it.
            st = nullptr;
            return;
        }
        ctx = std::make_unique<engine::demux_context>(st, url.c_str());
        parser = engine::choose_parser(ctx.get(), token);
    }
    // Closes in the reverse order of opening: the parser works on the context, and the context on
    // the stream.
    ~OpenedTrack() {
        if (parser) parser->close();
        ctx.reset();
        if (st) st->close();
    }
};

const std::string kDecode = ORVO_DECODE_PATH;
const std::string kPlay = ORVO_PLAY_PATH;
const std::string kCdTool = ORVO_CD_PATH;

TEST(CdAudio, TheTableOfContentsGivesEveryTracksSpan) {
    const CdImage& disc = TenTracks();
    const ToolRun run = Execute(disc.env() + kCdTool + " toc");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.output, disc.toc);

    UseDevice device(disc.cue);
    for (int track = 1; track <= 10; ++track) {
        SCOPED_TRACE(track);
        OpenedTrack t(Url(track));
        ASSERT_NE(t.st, nullptr);
        EXPECT_EQ(t.st->start_position(), 0);
        // Positions are bytes counted from the track's own start, not the disc's, so the end
        // equals the track's length.
        EXPECT_EQ(t.st->end_position(), static_cast<int64_t>(disc.starts[track] - disc.starts[track - 1]) * kSector);
        ASSERT_NE(t.parser, nullptr);
        EXPECT_EQ(t.parser->type(), 20);
        engine::audio_header* sh = t.ctx->audio->sh;
        EXPECT_EQ(sh->wf.format_tag, 1);
        EXPECT_EQ(sh->wf.channels, 2);
        EXPECT_EQ(sh->wf.samples_per_sec, 44100u);
        EXPECT_EQ(sh->wf.avg_bytes_per_sec, 176400u);
        EXPECT_EQ(sh->wf.block_align, 4);
        // The division is done in integers before the cast, so the expected length is in whole
        // seconds: 3 for the first track and 0 for the shorter ones.
        EXPECT_EQ(t.parser->get_length(), static_cast<double>(disc.tracks[track - 1].size() / 176400));
    }
}

TEST(CdAudio, UrlsWithoutAPlayableTrackFailToOpen) {
    UseDevice device(TenTracks().cue);
    // The last number is 2^32 + 1, which would turn into track 1 if it were cut to 32 bits.
    for (const char* url : {"cd://0/11", "cd://0/0", "cd://0/", "cd://0/x", "cd://0/100", "cd://0/4294967297"}) {
        SCOPED_TRACE(url);
        engine::stream* st = engine::choose_stream(url, {});
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->open(url, nullptr, 0, {}), 0);
    }
    // The player names the stream as the stage that failed.
    engine_test::fast_test_output();
    engine_test::started_player p;
    // The player accepts the request with 1 and reports the failure later through the callback, so
    // the error is read only after that wait.
    EXPECT_EQ(p.player.open("cd://0/11", "test_out"), 1);
    ASSERT_TRUE(p.callbacks.wait_for("open_failed"));
    EXPECT_EQ(p.player.get_error(), engine::error_stream);
}

TEST(CdAudio, ASeekLandsOnAWholeFrameOfTheTrack) {
    const CdImage& disc = TenTracks();
    UseDevice device(disc.cue);
    OpenedTrack t(Url(1));
    ASSERT_NE(t.parser, nullptr);
    const std::string& bytes = disc.tracks[0];
    struct Case {
        float seconds;
        int flags;
        int64_t byte;  // where the track goes on
    };
    // Bytes are seconds times 176400, so 2.5 gives 441000. A negative time lands on the start. The
    // fraction case is a quarter of 548016 bytes, 137004, already a whole frame.
    const Case cases[] = {
        {2.5f, engine::seek_absolute, 441000},
        {1.0f, engine::seek_absolute, 176400},
        {-3.0f, engine::seek_absolute, 0},
        {0.25f, engine::seek_absolute | engine::seek_fraction, static_cast<int64_t>(bytes.size()) / 4 / 4 * 4},
        {0.0001f, engine::seek_absolute, 16},  // 17.64 bytes, down to a whole frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_EQ(t.parser->seek(c.seconds, 0, c.flags), 1);
        EXPECT_EQ(c.byte % 4, 0);
        std::string got(4096, '\0');
        ASSERT_EQ(t.ctx->audio->read(got.data(), 4096), 4096);
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(c.byte), 4096));
        // The time must follow the byte reached, not the time asked for: byte 16 is about
        // 0.0000907 seconds, and the tolerance is tight enough to tell it from 0.0001.
        EXPECT_NEAR(t.ctx->audio->sh->pts, static_cast<double>(c.byte) / 176400, 1e-6);
    }
    // Past the track's end the stream has no sector to stand on.
    EXPECT_EQ(t.parser->seek(4.0f, 0, engine::seek_absolute), 0);
    // The end position is exclusive: seeking to it is refused, while the last byte before it is
    // accepted.
    EXPECT_EQ(t.st->seek(t.st->end_position()), 0);
    EXPECT_EQ(t.st->seek(t.st->end_position() - 1), 1);

    // The decode tool seeks the same way before it decodes.
    const std::string out = orvo_test::TempDir("cd_seek_tool") + "/out.s16";
    const ToolRun run = Execute(disc.env() + kDecode + " --seek 2.5 " + Url(1) + " " + out);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(orvo_test::ReadFileBytes(out), bytes.substr(441000));
}

TEST(CdAudio, EveryTrackDecodesAndPlaysToExactlyItsImageBytes) {
    const CdImage& disc = TenTracks();
    const std::string out = orvo_test::TempDir("cd_decode_every_track") + "/out.s16";
    UseDevice device(disc.cue);
    for (int track = 1; track <= 10; ++track) {
        SCOPED_TRACE(track);
        const ToolRun run = Execute(disc.env() + kDecode + " " + Url(track) + " " + out);
        EXPECT_EQ(run.code, 0) << run.output;
        // Compared inside EXPECT_TRUE so that a mismatch does not print both tracks' raw bytes.
        EXPECT_TRUE(orvo_test::ReadFileBytes(out) == disc.tracks[track - 1]);

        engine_test::fast_test_output();
        engine_test::started_player p;
        ASSERT_EQ(p.player.open(Url(track).c_str(), "test_out"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("opened"));
        ASSERT_EQ(p.player.play(), 1);
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 30000));
        // The log is read under its lock, held until the end of this pass of the loop.
        std::lock_guard<std::mutex> hold(engine_test::out_log().lock);
        EXPECT_TRUE(engine_test::out_log().taken == disc.tracks[track - 1]);
    }
}

TEST(CdAudio, ATrackPlaysToItsEndOnTheAlsaNullDevice) {
    const CdImage& disc = TenTracks();
    // The socket named here does not exist, so a sound server running on the machine cannot be
    // reached through it.
    const ToolRun run = Execute(disc.env() + "PULSE_SERVER=unix:/nonexistent/orvo-no-server " + kPlay +
                                " --device wave_out:null " + Url(1));
    EXPECT_EQ(run.code, 0) << run.output;
    char expected[32];
    // The padded length is what plays: 548016 / 176400 is 3.107, so the tool must print 3.11
    // rather than 3.10.
    std::snprintf(expected, sizeof expected, "played %.2f", disc.tracks[0].size() / 176400.0);
    EXPECT_NE(run.output.find("callback: stopped"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

TEST(CdAudio, ATruncatedImageEndsItsTrackEarly) {
    const CdImage& disc = TenTracks();
    const std::string dir = orvo_test::TempDir("cd_truncated");
    const std::string image = orvo_test::ReadFileBytes(disc.bin);
    // Cut in the middle of track 1, a sector and a half in.
    const size_t cut = static_cast<size_t>(100) * kSector + kSector / 2;
    orvo_test::WriteFileBytes(dir + "/disc.bin", image.substr(0, cut));
    orvo_test::WriteFileBytes(dir + "/disc.cue", orvo_test::ReadFileBytes(disc.cue));
    const std::string env = "env ORVO_CD_DEVICE=" + dir + "/disc.cue ";
    const std::string out = dir + "/out.s16";
    ToolRun run = Execute(env + kDecode + " " + Url(1) + " " + out);
    EXPECT_EQ(run.code, 0) << run.output;
    const std::string got = orvo_test::ReadFileBytes(out);
    EXPECT_LT(got.size(), disc.tracks[0].size());
    // Sound comes out in whole sectors only, so the half sector before the cut is not passed on.
    EXPECT_EQ(got.size() % kSector, 0u);
    EXPECT_EQ(got, disc.tracks[0].substr(0, got.size()));
    // The tracks after the cut are gone.
    run = Execute(env + kDecode + " " + Url(2) + " " + out);
    // Track 2 begins at sector 233, beyond the shortened image, so here the tool fails instead of
    // ending early with 0.
    EXPECT_EQ(run.code, 1) << run.output;
}

TEST(CdAudio, ADataTrackIsRefused) {
    const CdImage disc("cd_data_track", {-0.5, 0.4});
    const ToolRun toc = Execute(disc.env() + kCdTool + " toc");
    EXPECT_EQ(toc.code, 0);
    EXPECT_EQ(toc.output, disc.toc);
    UseDevice device(disc.cue);
    engine::stream* st = engine::choose_stream("cd://0/1", {});
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->open("cd://0/1", nullptr, 0, {}), 0);
    OpenedTrack audio(Url(2));
    ASSERT_NE(audio.parser, nullptr);
    // The refusal concerns the data track alone: the audio track after it on the same disc opens
    // with its full length.
    EXPECT_EQ(audio.st->end_position(), static_cast<int64_t>(disc.tracks[1].size()));
}

// Stands in for the reader's source and returns null, as if the library could not be had.
const platform::cd::DiscInterface* NoLibrary() { return nullptr; }

TEST(CdAudio, NoDriveNoDiscAndNoLibraryFailCleanly) {
    const std::string dir = orvo_test::TempDir("cd_no_drive");
    orvo_test::WriteFileBytes(dir + "/garbage.cue", "this is no cue sheet\n");
    struct Case {
        std::string device;
        std::string toc;
    };
    // A device path that does not exist counts as no drive, while an existing file that is no cue
    // sheet counts as a drive without a disc.
    const Case cases[] = {
        {dir + "/missing.cue", "no drive\n"},
        {dir + "/garbage.cue", "drives 1\nno disc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const ToolRun run = Execute("env ORVO_CD_DEVICE=" + c.device + " " + kCdTool + " toc");
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.output, c.toc);
        UseDevice device(c.device);
        engine::stream* st = engine::choose_stream("cd://0/1", {});
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->open("cd://0/1", nullptr, 0, {}), 0);
    }

    UseDevice device(TenTracks().cue);
    engine::stream* st = engine::choose_stream("cd://0/1", {});
    ASSERT_NE(st, nullptr);
    engine::stream_cd::use_reader(NoLibrary);
    EXPECT_EQ(st->open("cd://0/1", nullptr, 0, {}), 0);
    // Passing null brings the usual reader back. Without this the replacement would stay for later
    // opens in the process. The same stream object then opens, so its failed attempt left it
    // usable.
    engine::stream_cd::use_reader(nullptr);
    EXPECT_EQ(st->open("cd://0/1", nullptr, 0, {}), 1);
    st->close();
}

}  // namespace
