/*
 * Checks how PickDownloadTarget turns a save folder, a song title and a URL into the path of a
 * file that does not exist yet. The first test looks at naming alone, the second at names already
 * taken, the third at names near the length limit. Picking a name does not take it: a test does
 * that by creating the file or its .zv partner, and the next call with the same title and URL then
 * moves on to -1, -2 and so on up to -100.
 */
#include "online/download_target.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/string_conversions.h"
#include "tests/support/test_support.h"

using orvo::PickDownloadTarget;

namespace {

struct Case {
    const char* name;
    std::wstring title;
    std::string url;
    std::string file;  // in SAVE_DIR/music/
};

TEST(DownloadTarget, NamesFromTitleAndUrl) {
    const std::string save = orvo_test::TempDir("download_target_names");
    const Case cases[] = {
        {"plain", L"晴天", "http://h/a/b.mp3", "晴天.mp3"},
        {"reserved characters", L"AC/DC: Live", "http://h/x.mp3", "AC-DC- Live.mp3"},
        {"every reserved character", L"a\"b*c/d:e<f>g?h\\i|j", "http://h/x.wma", "a-b-c-d-e-f-g-h-i-j.wma"},
        {"control characters", L"tab\there\nnew", "http://h/x.mp3", "tab-here-new.mp3"},
        {"extension with a path", L"t", "http://h.com/get?id=7", "t.com-get-id=7"},
        {"no dot in the url", L"t", "http://localhost/get", "t"},
        // A name that begins with a dot is hidden: leading dots become "-",
        // and a title without characters is "-".
        {"dots inside and after the title stay", L"a.b.", "http://h/x.mp3", "a.b..mp3"},
        {"title of one dot", L".", "http://h/x.mp3", "-.mp3"},
        {"title of two dots", L"..", "http://h/x.mp3", "--.mp3"},
        {"title beginning with a dot", L".hidden", "http://h/x.mp3", "-hidden.mp3"},
        {"empty title", L"", "http://h/x.mp3", "-.mp3"},
        {"empty title without extension", L"", "http://h/get", "-"},
    };
    // No row creates its file, so rows that share a result, such as the -.mp3 of both the single
    // dot and the empty title, do not push each other to a numbered name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PickDownloadTarget(netbase::Utf8ToWide(save), c.title, c.url), save + "/music/" + c.file);
    }
}

TEST(DownloadTarget, TakenNamesAreSkippedAndNothingIsOverwritten) {
    const std::string save = orvo_test::TempDir("download_target_taken");
    const std::wstring wide = netbase::Utf8ToWide(save);
    const std::string music = save + "/music/";
    EXPECT_EQ(PickDownloadTarget(wide, L"song", "http://h/s.mp3"), music + "song.mp3");  // makes the folder
    orvo_test::WriteFileBytes(music + "song.mp3", "mine");
    orvo_test::WriteFileBytes(music + "song-1.mp3.zv", "half");
    // song.mp3 is taken by a finished file and song-1.mp3 by its .zv alone, so the first free
    // number is 2.
    EXPECT_EQ(PickDownloadTarget(wide, L"song", "http://h/s.mp3"), music + "song-2.mp3");
    EXPECT_EQ(orvo_test::ReadFileBytes(music + "song.mp3"), "mine");
    EXPECT_EQ(orvo_test::ReadFileBytes(music + "song-1.mp3.zv"), "half");
    // Takes -2 to -100; with the plain name and -1 already gone, all 101 candidates are used up.
    for (int i = 2; i <= 100; ++i) orvo_test::WriteFileBytes(music + "song-" + std::to_string(i) + ".mp3", "");
    EXPECT_EQ(PickDownloadTarget(wide, L"song", "http://h/s.mp3"), "");  // the download is refused
}

// Makes an empty file; false when the name is refused.
bool Make(const std::string& path) { return std::ofstream(path).good(); }

// A title longer than a file name may be is cut on a character boundary,
// keeping the extension, so that every free name and its ".zv" can be made.
TEST(DownloadTarget, LongTitlesAreCutToFit) {
    const std::string save = orvo_test::TempDir("download_target_long");
    const std::wstring wide = netbase::Utf8ToWide(save);
    const std::string music = save + "/music/";
    struct {
        const char* name;
        std::wstring title;
        std::string url;
        // The expected ending. In the last row it is cut to 244 bytes with its dot: 255 less 3 for
        // .zv leaves 252, and the other 8 can hold one character of up to four bytes and a suffix
        // as long as -100.
        std::string extension;
    } cases[] = {
        {"300 Chinese characters", std::wstring(300, L'歌'), "http://h/s.mp3", ".mp3"},
        {"300 four-byte characters", std::wstring(300, L'\U0001F3B5'), "http://h/s.mp3", ".mp3"},
        {"ASCII", std::wstring(400, L'a'), "http://h/s.wma", ".wma"},
        {"an extension longer than a name", L"t", "http://h/s." + std::string(300, 'e'), "." + std::string(243, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string previous;
        for (int i = 0; i < 3; ++i) {
            const std::string target = PickDownloadTarget(wide, c.title, c.url);
            ASSERT_EQ(target.rfind(music, 0), 0u) << target;
            const std::string name = target.substr(music.size());
            // The 3 bytes are for .zv, which is appended to the name and has to fit within the
            // same 255.
            EXPECT_LE(name.size() + 3, 255u);
            EXPECT_EQ(name.substr(name.size() - c.extension.size()), c.extension);
            // A prefix of the title, whole characters only.
            const std::wstring back = netbase::Utf8ToWide(name);
            // A UTF-8 sequence cut in the middle would not be expected to survive this round trip
            // unchanged.
            EXPECT_EQ(netbase::WideToUtf8(back), name);
            EXPECT_EQ(back.substr(0, 1), c.title.substr(0, 1));
            if (i > 0) {
                EXPECT_EQ(name.substr(name.size() - c.extension.size() - 2, 2), "-" + std::to_string(i));
            }
            EXPECT_NE(target, previous);
            previous = target;
            ASSERT_TRUE(Make(target + ".zv")) << target;
        }
    }
    // The hundredth free name fits as well.
    const std::wstring title(300, L'歌');
    // Starts at 3 because the first row above used the same title and URL and took the plain name,
    // -1 and -2.
    for (int i = 3; i <= 100; ++i) {
        const std::string target = PickDownloadTarget(wide, title, "http://h/s.mp3");
        ASSERT_NE(target, "");
        ASSERT_TRUE(Make(target + ".zv")) << i;
    }
}

}  // namespace
