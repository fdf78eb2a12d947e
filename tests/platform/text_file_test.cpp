// The ground-floor helpers every layer shares: UTF-16LE and legacy text, and
// whole-file reading and replacing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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

TEST(TextEncoding, LegacyTextNeverTurnsAByteIntoAReplacement) {
    // A byte GBK cannot place reads as its Latin-1 character.
    EXPECT_EQ(platform::LegacyTextToUtf8("Caf\xE9"), "Caf\u00E9");
    EXPECT_EQ(platform::LegacyTextToUtf8("\xFF" "a\xD6\xD0"), "\u00FF" "a中");
    // Written back: GBK when GBK holds it, else the UTF-8 the reader keeps.
    EXPECT_EQ(platform::Utf8ToLegacyText("晨光"), "\xB3\xBF\xB9\xE2");
    EXPECT_EQ(platform::Utf8ToLegacyText("Morning"), "Morning");
    EXPECT_EQ(platform::Utf8ToLegacyText("\U0001F3B5 晨"), "\U0001F3B5 晨");
    for (const char* text : {"晨光", "Live 中文 2", "ascii", "", "\U0001F3B5 晨"})
        EXPECT_EQ(platform::LegacyTextToUtf8(platform::Utf8ToLegacyText(text)), text) << text;
}

// Names on disk need not be UTF-8; converted to wide text and back they keep
// every byte, and well-formed names read as their characters.
TEST(TextEncoding, LosslessNamesTable) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring wide;
    };
    const std::vector<Case> cases = {
        {"ascii", "/music/a.mp3", L"/music/a.mp3"},
        {"utf-8", "/音乐/晨光.mp3", L"/音乐/晨光.mp3"},
        {"replacement character itself", "\xEF\xBF\xBD", L"\uFFFD"},
        {"gbk", "/m/\xB3\xBF\xB9\xE2.mp3", L"/m/\xDCB3\xDCBF\xDCB9\xDCE2.mp3"},
        {"latin-1", "/m/caf\xE9.mp3", L"/m/caf\xDCE9.mp3"},
        {"cut sequence before ascii", "\xE4\xB8" "A", L"\xDCE4\xDCB8" L"A"},
        {"encoded surrogate", "\xED\xB2\x80", L"\xDCED\xDCB2\xDC80"},
        {"utf-8 after a stray byte", "\x80中", L"\xDC80中"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Utf8ToWideLossless(c.bytes), c.wide) << c.what;
        EXPECT_EQ(platform::WideToUtf8Lossless(c.wide), c.bytes) << c.what;
        // The hand-off's UTF-16 carries the escapes too.
        const std::string utf16 = platform::WideToUtf16Le(c.wide);
        EXPECT_EQ(platform::Utf16LeToWide(reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size()), c.wide)
            << c.what;
    }
    // Every single byte and pair of bytes comes back as it was.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes = {static_cast<char>(a), static_cast<char>(b), 'x'};
            ASSERT_EQ(platform::WideToUtf8Lossless(platform::Utf8ToWideLossless(bytes)), bytes) << a << " " << b;
        }
    }
    // Lone surrogates that stand for no byte are no characters.
    EXPECT_EQ(platform::WideToUtf8Lossless(std::wstring(1, static_cast<wchar_t>(0xDC41))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::WideToUtf16Le(L"\U0001F3B5"), Utf16(u"\U0001F3B5") + "\0\0"s);
}

TEST(TextEncoding, LosslessNamesShowTheirLegacyCharacters) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a.mp3", L"a.mp3"},
        {L"晨光", L"晨光"},
        {L"\xDCB3\xDCBF\xDCB9\xDCE2", L"晨光"},                 // GBK
        {L"01 \xDCB3\xDCBF\xDCB9\xDCE2 live", L"01 晨光 live"},  // among plain characters
        {L"\xDC81" L"@", L"\u4E02"},                             // a GBK trail byte in ASCII's range
        {L"caf\xDCE9", L"caf\u00E9"},                             // no GBK character: Latin-1
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(platform::LosslessNameForDisplay(name), shown);
}

// A name's encoding is decided for the whole name (each part of a path):
// byte pairs that are UTF-8 by chance inside a GBK name stay GBK.
TEST(TextEncoding, NamesAreReadAsOneEncodingAtATime) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring shown;
    };
    const std::vector<Case> cases = {
        {"ascii", "a.wav", L"a.wav"},
        {"utf-8", "第四首歌曲.wav", L"第四首歌曲.wav"},
        {"utf-8 path", "/音乐/老歌/十年.mp3", L"/音乐/老歌/十年.mp3"},
        // d7 b8 is also the UTF-8 of U+05F8.
        {"gbk holding a utf-8 pair", "\xB5\xDA\xCB\xC4\xCA\xD7\xB8\xE8\xC7\xFA.wav", L"第四首歌曲.wav"},
        // ca ae and cf b8 are UTF-8 pairs too.
        {"gbk of utf-8 pairs", "\xCA\xAE\xC4\xEA", L"十年"},
        {"gbk title", "\xC0\xCF\xB8\xE8", L"老歌"},
        {"gbk file in a utf-8 folder", "/音乐/\xB5\xDA\xCB\xC4\xCA\xD7\xB8\xE8\xC7\xFA.wav", L"/音乐/第四首歌曲.wav"},
        {"gbk folder, utf-8 file", "/\xC0\xCF\xB8\xE8/十年.mp3", L"/老歌/十年.mp3"},
        {"gbk with a backslash trail byte", "\xCA\x5C.mp3", L"\u8526.mp3"},
        {"latin-1", "caf\xE9.mp3", L"caf\u00E9.mp3"},
        // Neither as a whole: piece by piece.
        {"utf-8, gbk and a stray byte", "十年 \xB3\xBF\xB9\xE2\xFF", L"十年 晨光\u00FF"},
        {"utf-8 and a stray byte", "十年\xFF.mp3", L"十年\u00FF.mp3"},
        {"cut gbk character", "\xB3\xBF\xB9", L"晨\u00B9"},
        {"empty", "", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::LegacyNameToWide(c.bytes), c.shown) << c.what;
        EXPECT_EQ(platform::LosslessNameForDisplay(platform::Utf8ToWideLossless(c.bytes)), c.shown) << c.what;
    }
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

// A named pipe without a writer, a device and a socket are refused at once:
// none of them is waited on, and none is read.
TEST_F(FileContents, SpecialFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = Path("sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink(Path("fifo").c_str(), Path("link-to-fifo").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"a named pipe", Path("fifo"), EINVAL},
        {"a link to a named pipe", Path("link-to-fifo"), EINVAL},
        {"a character device", "/dev/zero", EINVAL},
        {"a socket", socket_path, ENXIO},  // a socket does not even open
        {"a folder", dir_.string(), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(platform::OpenRegularFile(c.path), -1);
        EXPECT_EQ(errno, c.error);
        std::string read = "old";
        EXPECT_FALSE(platform::ReadFileContents(c.path, &read));
        EXPECT_EQ(read, "");
    }
    ::close(listener);
    platform::ReplaceFileContents(Path("plain"), "bytes");
    const int fd = platform::OpenRegularFile(Path("plain"));
    ASSERT_GE(fd, 0);
    char buffer[8];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
    ::close(fd);
}

// A reader that names its limit gets a file up to that size whole, and a
// larger one not at all.
TEST_F(FileContents, AFileBeyondTheLimitIsNotRead) {
    ASSERT_TRUE(platform::ReplaceFileContents(Path("file"), std::string(1000, 'x')));
    struct Case {
        size_t limit;
        bool read;
    };
    for (const Case c : {Case{999, false}, Case{1000, true}, Case{SIZE_MAX, true}}) {
        SCOPED_TRACE(c.limit);
        std::string read = "old";
        errno = 0;
        EXPECT_EQ(platform::ReadFileContents(Path("file"), &read, c.limit), c.read);
        EXPECT_EQ(read, c.read ? std::string(1000, 'x') : std::string());
        if (!c.read) {
            EXPECT_EQ(errno, EFBIG);
        }
    }
}

TEST_F(FileContents, AFirstCopyIsNeverReplaced) {
    const std::string copy = Path("list.broken");
    EXPECT_TRUE(platform::KeepFirstCopy(copy, "first damage"));
    EXPECT_TRUE(platform::KeepFirstCopy(copy, "second damage"));
    std::string read;
    ASSERT_TRUE(platform::ReadFileContents(copy, &read));
    EXPECT_EQ(read, "first damage");
    EXPECT_FALSE(platform::KeepFirstCopy(Path("no-folder/list.broken"), "x"));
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
