// Media files by their extension, the open dialog's filter, the folder scan
// (byte order, two levels, unreadable folders, a link loop) and URL checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/media_files.h"
#include "core/media_list.h"
#include "core/media_paths.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// An extension counts when it equals a whole entry of the list. "rmvb" starts with the entry "rm"
// and "m" is the start of several, so a substring or prefix search would wrongly accept them.
// "mp3;" is there because the filter joins its patterns with semicolons.
TEST(MediaExtension, OnlyWholeEntriesOfTheListInTheirOwnCase) {
    struct Case {
        const wchar_t* path;
        bool media;
    };
    const Case cases[] = {
        {L"/m/a.mp3", true},  {L"/m/a.MP3", false}, {L"/m/a.mp", false},     {L"/m/noext", false},
        {L"a.b.wma", true},   {L"x.rm", true},      {L"x.rmvb", false},      {L"x.m", false},
        {L".ogg", true},      {L"x.cda", true},     {L"x.wav", true},       {L"x.", false},
        {L"x.mp3;", false},   {L"x.asf", true},     {L"x.aac", true},        {L"/d.mp3/file", false},
    };
    // The message narrows each wide character to one char, which is readable here because the
    // paths in the table are ASCII.
    for (const Case& c : cases) EXPECT_EQ(orvo::IsMediaFileExtension(c.path), c.media) << std::string(c.path, c.path + std::wcslen(c.path));
}

TEST(MediaFilter, ElevenPairsEndingInADoubleZero) {
    const std::wstring filter = orvo::GetMediaFileFilter();
    ASSERT_GE(filter.size(), 2u);
    EXPECT_EQ(filter.substr(filter.size() - 2), std::wstring(2, L'\0'));
    std::vector<std::wstring> parts;
    // Splits label NUL pattern NUL ... NUL. Stopping one short of the size keeps the closing NUL
    // from counting as an empty part: for "A\0*.a\0\0" (7 characters) the parts start at 0 and 2,
    // then at is 6 and the loop ends.
    for (size_t at = 0; at < filter.size() - 1;) {
        const size_t end = filter.find(L'\0', at);
        parts.push_back(filter.substr(at, end - at));
        at = end + 1;
    }
    // Eleven labels at even indexes, each followed by its pattern at the odd one. A wrong count
    // must end the test here, since the lines below index into parts.
    ASSERT_EQ(parts.size(), 22u);
    EXPECT_EQ(parts[0], L"媒体文件(所有格式)");
    EXPECT_EQ(parts[1], L"*.wma;*.rm;*.mp3;*.ape;*.aac;*.ogg;*.wav;*.asf;*.ra;*.mp2");
    EXPECT_EQ(parts[6], L"Real Audio file");
    EXPECT_EQ(parts[20], L"DVD Audio file");
    EXPECT_EQ(parts[21], L"*.ac3;*.dts");
}

// The first filter offers every kind of file the engine plays.
TEST(MediaFilter, AllFormatsListsEveryExtensionTheEnginePlays) {
    const std::wstring filter = orvo::GetMediaFileFilter();
    const size_t first = filter.find(L'\0') + 1;
    // The added semicolon lets the last pattern be searched like the others: "*.mp2" at the end is
    // found as "*.mp2;".
    const std::wstring all = filter.substr(first, filter.find(L'\0', first) - first) + L';';
    for (const wchar_t* ext : {L"wma", L"asf", L"rm", L"ra", L"mp3", L"mp2", L"ogg", L"ape", L"aac", L"wav"})
        EXPECT_NE(all.find(L"*." + std::wstring(ext) + L';'), std::wstring::npos)
            << std::string(ext, ext + std::wcslen(ext));
}

// The temporary stream closes at the end of the statement, so the file is complete when this
// returns.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FolderScan, TwoLevelsInByteOrderSkippingWhatCannotBeRead) {
    const fs::path root = orvo_test::TempDir("scan");
    Touch(root / "b.mp3");
    Touch(root / "A.rm");
    Touch(root / "c.MP3");
    Touch(root / "notes.txt");
    fs::create_directories(root / "sub" / "deeper");
    Touch(root / "sub" / "x.ogg");
    Touch(root / "sub" / "deeper" / "too-deep.mp3");
    Touch(root / "z.wma");
    fs::create_directories(root / "locked");
    Touch(root / "locked" / "hidden.mp3");
    fs::create_directory_symlink(root, root / "sub" / "loop");  // a link back up
    ::chmod((root / "locked").c_str(), 0);
    // Asked after the chmod, so it tells whether mode 0 really keeps this user out.
    const bool can_lock = ::access((root / "locked").c_str(), R_OK) != 0;  // root reads anything

    const std::wstring base = root.wstring();
    // Files and folders sort together by name: 'A' (0x41), 'b' (0x62), 's' (0x73), 'z' (0x7A). The
    // file in sub therefore comes before z.wma, not after all the files of the root.
    std::vector<std::wstring> expected = {base + L"/A.rm", base + L"/b.mp3", base + L"/sub/x.ogg", base + L"/z.wma"};
    // "locked" falls between "b.mp3" and "sub", which is position 2.
    if (!can_lock) expected.insert(expected.begin() + 2, base + L"/locked/hidden.mp3");
    EXPECT_EQ(orvo::ScanMediaFolder(base), expected);
    // Depth 1: the folder's own files only; depth 3 follows the link once more.
    EXPECT_EQ(orvo::ScanMediaFolder(base, 1),
              (std::vector<std::wstring>{base + L"/A.rm", base + L"/b.mp3", base + L"/z.wma"}));
    // The depth limit is what ends the walk through the link: root, sub and loop use up the three
    // levels.
    const std::vector<std::wstring> deep = orvo::ScanMediaFolder(base, 3);
    EXPECT_NE(std::find(deep.begin(), deep.end(), base + L"/sub/deeper/too-deep.mp3"), deep.end());
    EXPECT_NE(std::find(deep.begin(), deep.end(), base + L"/sub/loop/b.mp3"), deep.end());
    // No levels, a missing folder and an empty path give an empty result, not an exception.
    EXPECT_TRUE(orvo::ScanMediaFolder(base, 0).empty());
    EXPECT_TRUE(orvo::ScanMediaFolder(base + L"/missing").empty());
    EXPECT_TRUE(orvo::ScanMediaFolder(L"").empty());
    ::chmod((root / "locked").c_str(), 0755);
}

// Names that are not UTF-8 (GBK and Latin-1 ones copied from other systems)
// are found with every byte kept: each found path names its file again, and
// a list saved and loaded again still does.
TEST(FolderScan, NamesInAnyEncodingStillNameTheirFiles) {
    const std::string root = orvo_test::TempDir("scan-names") + "/音乐";
    const std::vector<std::string> names = {"\xB3\xBF\xB9\xE2.mp3", "caf\xE9.mp3", "晨光.mp3"};
    fs::create_directories(root);
    for (const std::string& name : names) Touch(root + "/" + name);

    const std::vector<std::wstring> found = orvo::ScanMediaFolder(netbase::Utf8ToWide(root));
    std::vector<std::string> bytes;
    for (const std::wstring& path : found) bytes.push_back(netbase::WideToUtf8(path));
    // Order follows the raw bytes of the names: 'c' is 0x63, the GBK name starts with 0xB3 and the
    // UTF-8 one with 0xE6.
    EXPECT_EQ(bytes, (std::vector<std::string>{root + "/caf\xE9.mp3", root + "/\xB3\xBF\xB9\xE2.mp3",
                                               root + "/晨光.mp3"}));
    for (const std::string& path : bytes) EXPECT_TRUE(fs::exists(path)) << path;

    using namespace orvo;
    ComPtr<IMediaList> list, loaded;
    ASSERT_EQ(CreateMediaList(list.put()), S_OK);
    // The results of AppendPath are not looked at; a path that was refused would show in the count
    // after loading.
    for (const std::wstring& path : found) list->AppendPath(path.c_str());
    const std::wstring file = netbase::Utf8ToWide(root + "/list.m3u");
    ASSERT_EQ(list->Save(file.c_str(), 0), S_OK);
    ASSERT_EQ(CreateMediaList(loaded.put()), S_OK);
    ASSERT_EQ(loaded->Load(file.c_str()), S_OK);
    ASSERT_EQ(loaded->GetCount(), found.size());
    for (unsigned i = 0; i < found.size(); ++i) {
        ComPtr<IMedia> item;
        ASSERT_EQ(loaded->GetItem(static_cast<int>(i), item.put()), S_OK);
        EXPECT_EQ(netbase::WideToUtf8(item->GetPath()), bytes[i]);
    }
}

TEST(Url, ASchemeASeparatorAndAHost) {
    struct Case {
        const wchar_t* text;
        bool valid;
    };
    const Case cases[] = {
        {L"http://radio.example/live", true}, {L"mms://h", true},          {L"http://h:8000", true},
        {L"svn+ssh://host/x", true},          {L"http://", false},         {L"http:///path", false},
        {L"://host", false},                  {L"1http://host", false},    {L"www.example.com", false},
        {L"http//host", false},               {L"", false},                {L"ht tp://host", false},
        {L"http://ho st/", false},            {L"http://:80/", false},     {L"http://h?q", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvo::IsValidUrl(c.text), c.valid) << std::string(c.text, c.text + std::wcslen(c.text));
}

}  // namespace
