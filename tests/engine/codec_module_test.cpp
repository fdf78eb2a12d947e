// The decoders over libavcodec live in the codec module: a process loads it
// (and libavcodec with it) the first time a WMA or Monkey's Audio stream is
// opened, never for an MPEG file; a program whose folder lacks the module
// reports such files as having no decoder and still decodes MPEG.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/player_impl.h"
#include "platform/codec/ape_decompress.h"
#include "platform/codec/codec_module.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace {

using orvo_test::MediaPath;

bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// Plays a file whole through the player to the test output; the samples taken.
size_t PlayWhole(const std::string& path) {
    engine_test::fast_test_output();
    engine_test::started_player p;
    if (p.player.open(path.c_str(), "test_out") != 1 || !p.callbacks.wait_for("opened")) return 0;
    if (p.player.play() != 1 || !p.callbacks.wait_for("stopped", 1, 20000)) return 0;
    return engine_test::taken_pcm().size();
}

TEST(CodecModule, LoadedOnTheFirstStreamThatNeedsIt) {
    ASSERT_FALSE(Mapped("orvo-av.so"));
    for (const char* mp3 : {"l3_cbr128_44k_joint.mp3", "l3_id3v2.mp3"}) {
        SCOPED_TRACE(mp3);
        EXPECT_GT(PlayWhole(MediaPath(mp3)), 0u);
        EXPECT_FALSE(Mapped("orvo-av.so")) << "an MPEG file needs no codec module";
        EXPECT_FALSE(Mapped("libavcodec"));
    }
    EXPECT_GT(PlayWhole(MediaPath("wma2_44k_stereo.wma")), 100000u);
    EXPECT_TRUE(Mapped("orvo-av.so"));
    EXPECT_TRUE(Mapped("libavcodec"));
}

TEST(CodecModule, MonkeysAudioGoesThroughTheModule) {
    ASSERT_FALSE(Mapped("orvo-av.so"));
    // A descriptor with nothing valid after it: refused, by the module's decoder.
    const std::string path = orvo_test::TempDir("codec_module_ape") + "/x.ape";
    std::ofstream(path, std::ios::binary) << "MAC " << std::string("\xA6\x0F\x00\x00", 4) << std::string(44, '\0');
    int error = 0;
    EXPECT_EQ(platform::codec::ApeDecompress::Create(path, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_TRUE(Mapped("orvo-av.so"));
}

// The path of a mapped library whose file name starts with `name`.
std::string MappedPath(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0)
            return line.substr(line.find('/'));
    }
    return {};
}

// Loading the module caps what libavutil hands out, so a damaged header can
// not make the libraries take gigabytes.
TEST(CodecModule, CapsTheLibraryAllocationsWhenItLoads) {
    ASSERT_NE(platform::codec::GetCodecModule(), nullptr);
    const std::string avutil = MappedPath("libavutil.so");
    ASSERT_FALSE(avutil.empty());
    void* library = dlopen(avutil.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto av_malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "av_malloc"));
    auto av_free = reinterpret_cast<void (*)(void*)>(dlsym(library, "av_free"));
    ASSERT_TRUE(av_malloc && av_free);
    void* within = av_malloc(platform::codec::kCodecAllocationLimit / 2);
    EXPECT_NE(within, nullptr);
    av_free(within);
    EXPECT_EQ(av_malloc(platform::codec::kCodecAllocationLimit + 1), nullptr);
    dlclose(library);
}

int RunShell(const std::string& cmd) {
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(CodecModule, AProgramFolderWithoutItHasNoWmaDecoderButPlaysMpeg) {
    // A copy of the program outside the build tree finds the module only in its own folder.
    char folder[] = "/tmp/orvo-install-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    struct cleanup {
        std::string dir;
        ~cleanup() { std::filesystem::remove_all(dir); }
    } remove_at_end{dir};
    const std::string program = dir + "/orvo-decode";
    ASSERT_EQ(RunShell("cp '" + std::string(ORVO_DECODE_PATH) + "' '" + program + "'"), 0);
    const std::string out = dir + "/out.s16";
    const std::string log = dir + "/log.txt";
    const std::string wma = MediaPath("wma2_44k_stereo.wma");
    const std::string mp3 = MediaPath("l3_cbr128_44k_joint.mp3");

    EXPECT_EQ(RunShell("'" + program + "' '" + wma + "' '" + out + "' >'" + log + "' 2>&1"), 1);
    const std::string said = orvo_test::ReadFileBytes(log);
    EXPECT_NE(said.find("no decoder"), std::string::npos) << said;
    EXPECT_NE(said.find("codec module not loaded"), std::string::npos) << said;
    EXPECT_EQ(RunShell("'" + program + "' '" + mp3 + "' '" + out + "' >/dev/null 2>&1"), 0);
    EXPECT_GT(SizeOf(out), 500000);

    ASSERT_EQ(RunShell("mkdir -p '" + dir + "/codec' && cp '" + std::string(ORVO_CODEC_MODULE) + "' '" + dir + "/codec/'"), 0);
    EXPECT_EQ(RunShell("'" + program + "' '" + wma + "' '" + out + "' >/dev/null 2>&1"), 0);
    EXPECT_GT(SizeOf(out), 500000);
}

}  // namespace
