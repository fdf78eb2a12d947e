#include "online/download_target.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(PickDownloadTarget(wide, L"song", "http://h/s.mp3"), music + "song-2.mp3");
    EXPECT_EQ(orvo_test::ReadFileBytes(music + "song.mp3"), "mine");
    EXPECT_EQ(orvo_test::ReadFileBytes(music + "song-1.mp3.zv"), "half");
    for (int i = 2; i <= 100; ++i) orvo_test::WriteFileBytes(music + "song-" + std::to_string(i) + ".mp3", "");
    EXPECT_EQ(PickDownloadTarget(wide, L"song", "http://h/s.mp3"), "");  // the download is refused
}

}  // namespace
