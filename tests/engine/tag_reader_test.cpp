// The tag reader on the generated media: tags and format of the files its
// parsers read, refusals for the others, read-only files and tag writing.
#include "engine/tag_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

using engine::tag_reader;
using orvo_test::MediaPath;

namespace {

std::string Tag(tag_reader& reader, const char* name) {
    const char* text = reader.get_tag(name);
    return text ? text : "(none)";
}

TEST(TagReader, MpegId3v1TagsAndFormat) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 1);
    // As the encoder wrote them.
    EXPECT_EQ(Tag(reader, "Title"), "Tone 440");
    EXPECT_EQ(Tag(reader, "artist"), "Orvo Tests");
    EXPECT_EQ(Tag(reader, "Album"), "Fixtures");
    EXPECT_EQ(Tag(reader, "Year"), "2024");
    EXPECT_EQ(Tag(reader, "Genre"), "Blues");
    engine::media_info info{};
    info.format_code = 77;
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 1);  // layer 3
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.bits_per_sample, 16);
    EXPECT_EQ(info.avg_bytes_per_sec, 128 * 125);
    EXPECT_EQ(info.length, 3);
    EXPECT_EQ(info.vbr, 0);
    EXPECT_EQ(reader.close(), 1);
    // Closed: nothing to answer.
    EXPECT_EQ(reader.get_tag("Title"), nullptr);
    EXPECT_EQ(reader.get_format(&info), 0);
}

TEST(TagReader, AsfTagsAndFormat) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("wma2_44k_stereo.wma").c_str()), 1);
    EXPECT_EQ(Tag(reader, "Title"), "测试音");
    EXPECT_EQ(Tag(reader, "Artist"), "测试歌手");
    EXPECT_EQ(Tag(reader, "Album"), "测试专辑");
    engine::media_info info{};
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 3);  // WMA version 2, format tag 0x161
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sample_rate, 44100);
    EXPECT_EQ(info.length, 3);
}

TEST(TagReader, RealMediaTagsAndFormat) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("ra144_8k_mono.rm").c_str()), 1);
    EXPECT_EQ(Tag(reader, "Title"), "测试音");
    EXPECT_EQ(Tag(reader, "Artist"), "测试歌手");
    engine::media_info info{};
    info.format_code = 77;
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 77);  // no code for RealAudio: left as it was
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sample_rate, 8000);
}

TEST(TagReader, LayerTwoFormatCode) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("l2_192_44k_stereo.mp2").c_str()), 1);
    engine::media_info info{};
    ASSERT_EQ(reader.get_format(&info), 1);
    EXPECT_EQ(info.format_code, 0);
    EXPECT_EQ(reader.get_tag("Title"), nullptr);  // no tag in the file
}

// Files no parser of the reader takes, and files that are not there.
TEST(TagReader, RefusesWhatItCannotRead) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    for (const std::string name : {"vorbis_44k_stereo.ogg", "aac_44k_stereo.aac", "tone440_44k_stereo.wav"}) {
        EXPECT_EQ(reader.open(MediaPath(name).c_str()), 0) << name;
        EXPECT_EQ(reader.get_tag("Title"), nullptr) << name;
        EXPECT_EQ(reader.close(), 1) << name;  // the stream it opened is closed
    }
    EXPECT_EQ(reader.open(MediaPath("no-such-file.mp3").c_str()), 0);
    EXPECT_EQ(reader.open(""), 0);
    EXPECT_EQ(reader.open(nullptr), 0);
    // The reader goes on working after refusals.
    EXPECT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 1);
}

TEST(TagReader, NotInitialisedReadsNothing) {
    tag_reader reader;
    EXPECT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 0);
    EXPECT_EQ(reader.close(), 1);
}

// Reading tags never needs write access.
TEST(TagReader, ReadOnlyFileIsRead) {
    const std::string path = orvo_test::TempDir("tag_reader_readonly") + "/ro.mp3";
    std::filesystem::copy_file(MediaPath("l3_id3v1.mp3"), path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(path.c_str()), 1);
    EXPECT_EQ(Tag(reader, "Artist"), "Orvo Tests");
    EXPECT_EQ(reader.close(), 1);
}

TEST(TagReader, SetTagIsWrittenAtClose) {
    const std::string path = orvo_test::TempDir("tag_reader_write") + "/w.mp3";
    std::filesystem::copy_file(MediaPath("l3_id3v1.mp3"), path);
    const auto size = std::filesystem::file_size(path);
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(path.c_str()), 1);
    EXPECT_EQ(reader.set_tag("Title", "Renamed"), 1);
    EXPECT_EQ(Tag(reader, "Title"), "Renamed");
    reader.close();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    ASSERT_EQ(reader.open(path.c_str()), 1);
    EXPECT_EQ(Tag(reader, "Title"), "Renamed");
    EXPECT_EQ(Tag(reader, "Artist"), "Orvo Tests");
    EXPECT_EQ(reader.set_tag("Title", nullptr), 0);
}

// A copy of the tagged file whose ID3v1 title field holds `title` (bytes).
std::string WithId3v1Title(const std::string& path, const std::string& title) {
    std::filesystem::copy_file(MediaPath("l3_id3v1.mp3"), path);
    std::string bytes = orvo_test::ReadFileBytes(path);
    std::string field = title;
    field.resize(30, '\0');
    bytes.replace(bytes.size() - 128 + 3, 30, field);
    orvo_test::WriteFileBytes(path, bytes);
    return path;
}

// ID3v1 text is in the writer's code page: GBK on the Chinese systems these
// files come from, UTF-8 kept as it is; no byte that was there becomes U+FFFD.
// Written back, a field keeps the bytes it had.
TEST(TagReader, Id3v1TextIsGbkOrUtf8AndKeepsItsBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string title;
    };
    const Case cases[] = {
        {"gbk", "\xB3\xBF\xB9\xE2", "晨光"},
        {"gbk with ascii", "Live \xD6\xD0\xCE\xC4 2", "Live 中文 2"},
        {"utf-8", "晨光", "晨光"},
        {"ascii", "Morning Light", "Morning Light"},
        {"latin-1 byte gbk cannot place", "Caf\xE9", "Caf\u00E9"},
    };
    const std::string dir = orvo_test::TempDir("tag_reader_id3v1_text");
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = WithId3v1Title(dir + "/" + std::to_string(n++) + ".mp3", c.bytes);
        tag_reader reader;
        ASSERT_EQ(reader.init(), 1);
        ASSERT_EQ(reader.open(path.c_str()), 1) << c.what;
        EXPECT_EQ(Tag(reader, "Title"), c.title) << c.what;
        // Another field changed: the title keeps the bytes it came in.
        EXPECT_EQ(reader.set_tag("Album", "\xE4\xB8\x93\xE8\xBE\x91"), 1);  // 专辑
        reader.close();
        const std::string bytes = orvo_test::ReadFileBytes(path);
        EXPECT_EQ(bytes.substr(bytes.size() - 125, c.bytes.size()), c.bytes) << c.what;
        ASSERT_EQ(reader.open(path.c_str()), 1);
        EXPECT_EQ(Tag(reader, "Title"), c.title) << c.what;
        EXPECT_EQ(Tag(reader, "Album"), "专辑") << c.what;
        reader.close();
        // The new album went in as GBK, as the system it came from would write it.
        const std::string after = orvo_test::ReadFileBytes(path);
        EXPECT_EQ(after.substr(after.size() - 128 + 63, 5), std::string("\xD7\xA8\xBC\xAD\0", 5)) << c.what;
    }
}

TEST(TagReader, InitAgainAfterShutdown) {
    tag_reader reader;
    ASSERT_EQ(reader.init(), 1);
    ASSERT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 1);
    reader.shutdown();
    EXPECT_EQ(reader.get_tag("Title"), nullptr);
    EXPECT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 0);
    ASSERT_EQ(reader.init(), 1);
    EXPECT_EQ(reader.open(MediaPath("l3_id3v1.mp3").c_str()), 1);
}

}  // namespace
