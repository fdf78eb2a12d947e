// The ground-floor helpers every layer shares: UTF-16LE and legacy text, and
// whole-file reading and replacing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_contents.h"
#include "platform/text_encoding.h"
#include "tests/support/test_support.h"

using namespace std::string_literals;

namespace {

std::string Utf16(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

TEST(TextEncoding, Utf16LeTable) {
    struct Case {
        const char* what;
        std::string utf16;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"ascii", Utf16(u"Album"), "Album"},
        {"chinese", Utf16(u"中文"), "中文"},
        {"surrogate pair", Utf16(u"\U0001F3B5"), "\U0001F3B5"},
        {"stops at the zero unit", Utf16(u"ab") + "\0\0"s + Utf16(u"cd"), "ab"},
        {"lone high surrogate", Utf16(u"a") + "\x00\xD8"s + Utf16(u"b"), "a\xEF\xBF\xBD" "b"},
        {"lone low surrogate", "\x00\xDC"s, "\xEF\xBF\xBD"},
        {"odd last byte dropped", Utf16(u"x") + "y", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(c.utf16.data()), c.utf16.size()), c.utf8)
            << c.what;
    }
    EXPECT_EQ(platform::Utf8ToUtf16Le("中\U0001F3B5"), Utf16(u"中\U0001F3B5") + "\0\0"s);
    // Malformed bytes become U+FFFD each; text ends at its first zero.
    EXPECT_EQ(platform::Utf8ToUtf16Le("a\xC3"), Utf16(u"a\uFFFD") + "\0\0"s);
    EXPECT_EQ(platform::Utf8ToUtf16Le("\xE4\xB8" "b"), Utf16(u"\uFFFDb") + "\0\0"s);
    EXPECT_EQ(platform::Utf8ToUtf16Le("a\0b"s), Utf16(u"a") + "\0\0"s);
}

TEST(TextEncoding, LegacyTextIsKeptAsUtf8OrReadAsGbk) {
    EXPECT_EQ(platform::LegacyTextToUtf8("中文"), "中文");
    EXPECT_EQ(platform::LegacyTextToUtf8("\xD6\xD0\xCE\xC4"), "中文");  // GBK
    EXPECT_EQ(platform::LegacyTextToUtf8(""), "");
    // Neither UTF-8 nor GBK: still UTF-8 out, never the raw bytes.
    EXPECT_TRUE(platform::IsValidUtf8(platform::LegacyTextToUtf8("\xFF\xFF" "a\x81")));
}

class FileContents : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "orvo-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(FileContents, ReplaceThenReadKeepsEveryByteAndThePermissions) {
    const std::string path = Path("list");
    const std::string bytes = "first\0line\r\n\xFF"s + std::string(200000, 'x');
    ASSERT_TRUE(platform::ReplaceFileContents(path, bytes));
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(platform::ReplaceFileContents(path, "second"));
    std::string read = "old";
    ASSERT_TRUE(platform::ReadFileContents(path, &read));
    EXPECT_EQ(read, "second");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(platform::ReplaceFileContents(path, bytes));
    ASSERT_TRUE(platform::ReadFileContents(path, &read));
    EXPECT_EQ(read, bytes);
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(FileContents, FailuresAreReportedWithErrnoAndLeaveNothingBehind) {
    std::string read = "old";
    errno = 0;
    EXPECT_FALSE(platform::ReadFileContents(Path("missing"), &read));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read, "");
    EXPECT_FALSE(platform::ReadFileContents(dir_.string(), &read));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(platform::ReplaceFileContents(Path("no-folder/list"), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(platform::ReplaceFileContents(dir_.string(), "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(FileContents, ASymbolicLinkStaysALinkAndItsTargetGetsTheBytes) {
    namespace fs = std::filesystem;
    fs::create_directory(dir_ / "real");
    const std::string target = Path("real/list");
    struct Case {
        const char* link;
        std::string points_at;
    };
    const Case cases[] = {
        {"absolute", target},
        {"relative", "real/list"},
        {"chained", "absolute"},  // a link to a link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        orvo_test::WriteFileBytes(target, "old");
        fs::create_symlink(c.points_at, dir_ / c.link);
        ASSERT_TRUE(platform::ReplaceFileContents(Path(c.link), std::string("new ") + c.link));
        EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
        EXPECT_EQ(orvo_test::ReadFileBytes(target), std::string("new ") + c.link);
    }
    // A link whose target does not exist yet makes the target.
    fs::create_symlink("real/fresh", dir_ / "dangling");
    ASSERT_TRUE(platform::ReplaceFileContents(Path("dangling"), "fresh"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
    EXPECT_EQ(orvo_test::ReadFileBytes(Path("real/fresh")), "fresh");
    EXPECT_EQ(orvo_test::FolderEntries(Path("real")), (std::vector<std::string>{"fresh", "list"}));
}

TEST_F(FileContents, AReadOnlyFileIsRefusedAndKept) {
    // Also for root, who could write anyway: the owner's wish counts.
    const std::string path = Path("list");
    orvo_test::WriteFileBytes(path, "kept");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    errno = 0;
    EXPECT_FALSE(platform::ReplaceFileContents(path, "replaced"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(orvo_test::ReadFileBytes(path), "kept");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(orvo_test::FolderEntries(dir_.string()), std::vector<std::string>{"list"});
}

TEST_F(FileContents, AKilledSaveLeavesNothingForTheNextSaveToFind) {
    const std::string path = Path("list");
    orvo_test::WriteFileBytes(path, "old");
    orvo_test::WriteFileBytes(Path("list.backup"), "the user's own");
    const std::string big(1 << 20, 'x');
    ASSERT_TRUE(orvo_test::KilledMidway([&] { platform::ReplaceFileContents(path, big); }));
    EXPECT_EQ(orvo_test::ReadFileBytes(path), "old");
    EXPECT_EQ(orvo_test::FolderEntries(dir_.string()).size(), 3u);  // the temporary was left
    ASSERT_TRUE(platform::ReplaceFileContents(path, "new"));
    EXPECT_EQ(orvo_test::ReadFileBytes(path), "new");
    EXPECT_EQ(orvo_test::FolderEntries(dir_.string()), (std::vector<std::string>{"list", "list.backup"}));
}

}  // namespace
