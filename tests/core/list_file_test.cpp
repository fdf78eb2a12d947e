#include "core/list_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_list.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::ReadFileBytes;
using orvo_test::TempDir;
using orvo_test::WriteFileBytes;

namespace {

std::wstring W(const std::string& s) { return netbase::Utf8ToWide(s); }

ComPtr<IMediaList> NewList() {
    ComPtr<IMediaList> list;
    EXPECT_EQ(CreateMediaList(list.put()), S_OK);
    return list;
}

ComPtr<Media> ItemAt(IMediaList* list, int index) {
    ComPtr<IMedia> item;
    EXPECT_EQ(list->GetItem(index, item.put()), S_OK);
    return MediaOf(item.get());
}

// The store lives while referenced; the tests keep it for the whole run.
IConfig* Settings() {
    static ComPtr<IConfig> config = [] {
        ComPtr<IConfig> c;
        EXPECT_EQ(GetConfig(c.put()), S_OK);
        return c;
    }();
    return config.get();
}

void SetAllowRepeat(bool on) { Settings()->SetInt(L"ml.allow-repeat", on ? 1 : 0); }

TEST(ListFile, DurationText) {
    EXPECT_EQ(FormatDuration(245.5), "245.5");
    EXPECT_EQ(FormatDuration(3600.1234), "3600.12");
    EXPECT_EQ(FormatDuration(0), "0");
    EXPECT_EQ(FormatDuration(180), "180");
    EXPECT_EQ(FormatDuration(12345678), "1.23457e+07");
}

TEST(ListFile, FixtureRoundTripsByteForByte) {
    const std::string fixture = std::string(ORVO_SOURCE_DIR) + "/tests/core/fixtures/list.m3u";
    const std::string path = TempDir("list-fixture") + "/default.m3u";
    auto list = NewList();
    ASSERT_EQ(list->Load(W(fixture).c_str()), S_OK);
    ASSERT_EQ(list->GetCount(), 5u);
    auto first = ItemAt(list.get(), 0);
    EXPECT_EQ(first->title, L"月亮代表我的心");
    EXPECT_EQ(first->album, L"淡淡幽情");
    EXPECT_EQ(first->duration, 245.5);
    EXPECT_TRUE(first->IsReady());
    EXPECT_EQ(ItemAt(list.get(), 1)->GetId(), 42);
    EXPECT_FALSE(ItemAt(list.get(), 3)->IsReady());
    auto escaped = ItemAt(list.get(), 4);
    EXPECT_EQ(escaped->path, L"/音乐/a|b.mp3");
    EXPECT_EQ(escaped->title, L"标题 | 副标题");
    EXPECT_EQ(escaped->artist, L"艺人\n第二行");
    EXPECT_EQ(escaped->album, L"专辑 %");
    EXPECT_EQ(escaped->url, L"http://127.0.0.1/x?a=1%26b");
    ASSERT_EQ(list->Save(W(path).c_str(), 0), S_OK);
    EXPECT_FALSE(list->IsModified());
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(fixture));
}

TEST(ListFile, SeparatorsAndLineBreaksInFieldsSurvive) {
    const std::string path = TempDir("list-separators") + "/l.m3u";
    auto list = NewList();
    const std::vector<std::wstring> texts = {L"a|b", L"line\r\nbreak", L"|", L"100%|", L"%7C", L"\r", L"trail|"};
    for (size_t i = 0; i < texts.size(); ++i) {
        ComPtr<IMedia> item;
        ASSERT_EQ(CreateMedia(item.put()), S_OK);
        auto m = MediaOf(item.get());
        m->path = L"/m/" + std::to_wstring(i) + texts[i];
        m->title = texts[i];
        m->artist = texts[(i + 1) % texts.size()];
        m->album = texts[(i + 2) % texts.size()];
        m->lrcfile = texts[(i + 3) % texts.size()];
        m->url = L"http://127.0.0.1/" + texts[i];
        m->duration = 1.5;
        m->id = static_cast<int>(i);
        ASSERT_EQ(list->Append(item.get()), S_OK);
    }
    ASSERT_EQ(list->Save(W(path).c_str(), 0), S_OK);
    auto back = NewList();
    ASSERT_EQ(back->Load(W(path).c_str()), S_OK);
    ASSERT_EQ(back->GetCount(), list->GetCount());
    for (int i = 0; i < static_cast<int>(list->GetCount()); ++i) {
        auto a = ItemAt(list.get(), i), b = ItemAt(back.get(), i);
        EXPECT_EQ(a->path, b->path) << i;
        EXPECT_EQ(a->title, b->title) << i;
        EXPECT_EQ(a->artist, b->artist) << i;
        EXPECT_EQ(a->album, b->album) << i;
        EXPECT_EQ(a->lrcfile, b->lrcfile) << i;
        EXPECT_EQ(a->url, b->url) << i;
        EXPECT_EQ(a->duration, b->duration) << i;
        EXPECT_EQ(a->id, b->id) << i;
    }
}

// File names are kept byte for byte whether they are UTF-8, GBK or Latin-1
// (a GBK trail byte may even be "|"); the list goes back to the file system
// as it came, and only the text fields stay strict UTF-8.
TEST(ListFile, FileNamesInAnyEncodingRoundTripByteForByte) {
    const std::string dir = TempDir("list-names");
    const std::string lines =
        "/m/\xB3\xBF\xB9\xE2.mp3|晨光|a|b|/l/\xB3\xBF.lrc||3|1\r\n"   // GBK
        "/m/caf\xE9.mp3|café|a|b|||3|2\r\n"                             // Latin-1
        "/m/晨光.mp3|晨光|a|b|||3|3\r\n"                                 // UTF-8
        "/m/\xD8%7C.mp3|bar|a|b|||3|4|%\r\n";                           // GBK pair with "|" as trail byte
    WriteFileBytes(dir + "/in.m3u", lines);
    auto list = NewList();
    ASSERT_EQ(list->Load(W(dir + "/in.m3u").c_str()), S_OK);
    ASSERT_EQ(list->GetCount(), 4u);
    EXPECT_EQ(netbase::WideToUtf8(ItemAt(list.get(), 0)->path), "/m/\xB3\xBF\xB9\xE2.mp3");
    EXPECT_EQ(netbase::WideToUtf8(ItemAt(list.get(), 0)->lrcfile), "/l/\xB3\xBF.lrc");
    EXPECT_EQ(netbase::WideToUtf8(ItemAt(list.get(), 1)->path), "/m/caf\xE9.mp3");
    EXPECT_EQ(ItemAt(list.get(), 2)->path, L"/m/晨光.mp3");
    EXPECT_EQ(netbase::WideToUtf8(ItemAt(list.get(), 3)->path), "/m/\xD8|.mp3");
    ASSERT_EQ(list->Save(W(dir + "/out.m3u").c_str(), 0), S_OK);
    EXPECT_EQ(ReadFileBytes(dir + "/out.m3u"), lines);
    // A path appended as the file system gave it is saved with its own bytes.
    auto appended = NewList();
    ASSERT_EQ(appended->AppendPath(W("/m/\xB3\xBF\xB9\xE2.mp3").c_str()), S_OK);
    ASSERT_EQ(appended->Save(W(dir + "/appended.m3u").c_str(), 0), S_OK);
    EXPECT_EQ(ReadFileBytes(dir + "/appended.m3u").substr(0, 12), "/m/\xB3\xBF\xB9\xE2.mp3|");
}

// Every good line of a damaged file loads, in order.
TEST(ListFile, DamagedFileLoadsEveryGoodLine) {
    const std::string path = TempDir("list-damaged") + "/l.m3u";
    WriteFileBytes(path,
                   "/m/1.mp3|one|a|||||\r\n"                   // 8 fields, empty duration and id
                   "/m/2.mp3|t\xFF\xFEwo|a|b|c|u2|10|2\r\n"   // bytes that are no UTF-8
                   "/m/short|only|three\r\n"                   // too few fields: the rest empty
                   "\r\n"                                      // empty line: skipped
                   "/m/3.mp3|three|a|||u3|30\r\n"              // 7 fields: id 0
                   "/m/4.mp3|fo\xE4\xB8|a|||u4|40|4\n"         // cut character, LF only
                   "/m/5.mp3|a|b|c|d|u5|50|5|77\r\n"           // extra field, not the escape mark
                   "/m/6.mp3|six|a|||u6|60|6");                // no line end
    auto list = NewList();
    ASSERT_EQ(list->Load(W(path).c_str()), S_OK);
    ASSERT_EQ(list->GetCount(), 7u);
    EXPECT_EQ(ItemAt(list.get(), 0)->path, L"/m/1.mp3");
    EXPECT_EQ(ItemAt(list.get(), 0)->duration, 0);
    EXPECT_EQ(ItemAt(list.get(), 1)->title, L"t\u00FF\u00FEwo");  // no GBK either: Latin-1
    EXPECT_EQ(ItemAt(list.get(), 1)->id, 2);
    EXPECT_EQ(ItemAt(list.get(), 2)->path, L"/m/short");
    EXPECT_EQ(ItemAt(list.get(), 2)->artist, L"three");
    EXPECT_EQ(ItemAt(list.get(), 3)->path, L"/m/3.mp3");
    EXPECT_EQ(ItemAt(list.get(), 3)->id, 0);
    EXPECT_EQ(ItemAt(list.get(), 3)->duration, 30);
    EXPECT_EQ(ItemAt(list.get(), 4)->title, L"fo\u6D93");  // the cut UTF-8 is whole GBK
    EXPECT_EQ(ItemAt(list.get(), 4)->id, 4);
    EXPECT_EQ(ItemAt(list.get(), 5)->id, 5);
    EXPECT_EQ(ItemAt(list.get(), 6)->path, L"/m/6.mp3");
    EXPECT_EQ(ItemAt(list.get(), 6)->id, 6);
    // Anything appended makes the list differ from its file.
    EXPECT_TRUE(list->IsLoaded());
    EXPECT_TRUE(list->IsModified());
}

// A text field typed in another code page reads as the names do: GBK when
// all of it is GBK (even with byte pairs that are also UTF-8), else piece by
// piece; UTF-8 as it is. Writing it back would change it, so it counts as
// damage.
TEST(ListFile, TextFieldsInGbkReadAsGbk) {
    struct Case {
        const char* what;
        std::string title;
        std::wstring shown;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"utf-8", "老歌", L"老歌", false},
        {"gbk", "\xB3\xBF\xB9\xE2", L"晨光", true},
        {"gbk holding utf-8 pairs", "\xC0\xCF\xB8\xE8", L"老歌", true},
        {"gbk name of a file", "\xB5\xDA\xCB\xC4\xCA\xD7\xB8\xE8\xC7\xFA", L"第四首歌曲", true},
        {"neither", "\xB3\xBF\xB9\xE2\xFF", L"晨光\u00FF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool damaged = false;
        const std::vector<ListFileEntry> entries =
            ParseListFile("/m/1.mp3|" + c.title + "|" + c.title + "|" + c.title + "|||3|1\r\n", &damaged);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].title, c.shown);
        EXPECT_EQ(entries[0].artist, c.shown);
        EXPECT_EQ(entries[0].album, c.shown);
        EXPECT_EQ(damaged, c.damaged);
    }
}

// A hand-edited line that stops before its eighth field keeps its item, the
// missing fields empty, and the rewrite gives it all eight.
TEST(ListFile, AShortLineKeepsItsItemWithTheMissingFieldsEmpty) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::wstring> texts;  // path, title, artist, album, lyrics file, URL
        double duration;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"a bare path", "/m/a.mp3", {L"/m/a.mp3", L"", L"", L"", L"", L""}, 0, "/m/a.mp3||||||0|0\r\n"},
        {"path, title and artist", "/m/a.mp3|歌|人", {L"/m/a.mp3", L"歌", L"人", L"", L"", L""}, 0,
         "/m/a.mp3|歌|人||||0|0\r\n"},
        {"six fields", "/m/a.mp3|t|a|b|/l/a.lrc|http://h/a",
         {L"/m/a.mp3", L"t", L"a", L"b", L"/l/a.lrc", L"http://h/a"}, 0,
         "/m/a.mp3|t|a|b|/l/a.lrc|http://h/a|0|0\r\n"},
        {"seven fields", "/m/a.mp3|t|a|||u|12.5", {L"/m/a.mp3", L"t", L"a", L"", L"", L"u"}, 12.5,
         "/m/a.mp3|t|a|||u|12.5|0\r\n"},
        {"a title alone", "|t", {L"", L"t", L"", L"", L"", L""}, 0, "|t|||||0|0\r\n"},
    };
    const std::string dir = TempDir("list-short");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/l.m3u";
        WriteFileBytes(path, "/m/first|f|||||1|1\r\n" + c.line + "\r\n/m/last|l|||||2|2\r\n");
        auto list = NewList();
        ASSERT_EQ(list->Load(W(path).c_str()), S_OK);
        ASSERT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(ItemAt(list.get(), 0)->path, L"/m/first");
        EXPECT_EQ(ItemAt(list.get(), 2)->path, L"/m/last");
        ComPtr<Media> item = ItemAt(list.get(), 1);
        const std::vector<std::wstring> texts = {item->path,    item->title, item->artist,
                                                 item->album,   item->lrcfile, item->url};
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(item->duration, c.duration);
        EXPECT_EQ(item->id, 0);
        EXPECT_FALSE(std::filesystem::exists(path + ".broken"));
        ASSERT_EQ(list->Save(W(path).c_str(), 0), S_OK);
        EXPECT_EQ(ReadFileBytes(path), "/m/first|f|||||1|1\r\n" + c.written + "/m/last|l|||||2|2\r\n");
    }
}

// Every line end reads; what a rewrite would lose is copied to ".broken"
// first (the first damage only), and a list read whole leaves no copy.
TEST(ListFile, LineEndsAndDamageCopies) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::wstring> paths;
        bool damaged;
        const char* older_copy = nullptr;  // a ".broken" there before the load
    };
    const std::vector<Case> cases = {
        {"CR LF", "/m/1|a|||||1|1\r\n/m/2|b|||||2|2\r\n/m/3|c|||||3|3\r\n", {L"/m/1", L"/m/2", L"/m/3"}, false},
        {"LF", "/m/1|a|||||1|1\n/m/2|b|||||2|2\n/m/3|c|||||3|3\n", {L"/m/1", L"/m/2", L"/m/3"}, false},
        {"CR", "/m/1|a|||||1|1\r/m/2|b|||||2|2\r/m/3|c|||||3|3\r", {L"/m/1", L"/m/2", L"/m/3"}, false},
        {"mixed, blank lines, no last line end", "/m/1|a|||||1|1\r\r\n\n/m/2|b|||||2|2\n\r/m/3|c|||||3|3",
         {L"/m/1", L"/m/2", L"/m/3"}, false},
        {"a line of three fields", "/m/1|a|||||1|1\r/m/short|only|three\r/m/3|c|||||3|3\r",
         {L"/m/1", L"/m/short", L"/m/3"}, false},
        {"a bare path", "/m/1|a|||||1|1\r\n/m/bare.mp3\r\n", {L"/m/1", L"/m/bare.mp3"}, false},
        {"a title that is no UTF-8", "/m/1|a\xFF|||||1|1\r\n", {L"/m/1"}, true},
        {"a field too many", "/m/1|a|||||1|1|extra\r\n", {L"/m/1"}, true},
        {"an older copy stays", "/m/1|a|||||1|1\r/m/x|y|||||2|2|extra\r", {L"/m/1", L"/m/x"}, true, "older"},
    };
    const std::string dir = TempDir("list-line-ends");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/l.m3u";
        std::filesystem::remove(path + ".broken");
        if (c.older_copy) WriteFileBytes(path + ".broken", c.older_copy);
        WriteFileBytes(path, c.bytes);
        auto list = NewList();
        ASSERT_EQ(list->Load(W(path).c_str()), S_OK);
        std::vector<std::wstring> paths;
        for (unsigned i = 0; i < list->GetCount(); ++i) paths.push_back(ItemAt(list.get(), static_cast<int>(i))->path);
        EXPECT_EQ(paths, c.paths);
        const std::string copy = c.older_copy ? c.older_copy : c.damaged ? c.bytes : "(none)";
        const auto kept_copy = [&] {
            return std::filesystem::exists(path + ".broken") ? ReadFileBytes(path + ".broken") : "(none)";
        };
        EXPECT_EQ(kept_copy(), copy);

        // The rewrite keeps every item, with CR LF, and its copy stays.
        ASSERT_EQ(list->Save(W(path).c_str(), 0), S_OK);
        auto again = NewList();
        ASSERT_EQ(again->Load(W(path).c_str()), S_OK);
        EXPECT_EQ(again->GetCount(), c.paths.size());
        const std::string written = ReadFileBytes(path);
        EXPECT_EQ(static_cast<size_t>(std::count(written.begin(), written.end(), '\n')), c.paths.size());
        EXPECT_EQ(static_cast<size_t>(std::count(written.begin(), written.end(), '\r')), c.paths.size());
        EXPECT_EQ(kept_copy(), copy);
    }
}

// Named pipes as a list file or the settings file are refused at once,
// never waited on: nothing is read and nothing is appended.
TEST(ListFile, NamedPipesAreRefusedWithoutWaiting) {
    const std::string dir = TempDir("list-fifo");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const std::wstring fifo = W(dir + "/fifo");
    auto list = NewList();
    EXPECT_EQ(list->Load(fifo.c_str()), S_FALSE);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_TRUE(list->IsLoaded());
    EXPECT_FALSE(std::filesystem::exists(dir + "/fifo.broken"));
    ComPtr<IConfig> settings;
    ASSERT_EQ(GetConfig(settings.put()), S_OK);
    EXPECT_EQ(settings->Load(fifo.c_str()), E_FAIL);
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/fifo"));
}

TEST(ListFile, LoadCases) {
    const std::string dir = TempDir("list-load");
    WriteFileBytes(dir + "/empty.m3u", "");
    WriteFileBytes(dir + "/dup.m3u", "/m/a.mp3|a|||||1|0\r\n/m/a.mp3|again|||||1|0\r\n|u|||||1|0\r\n|u2|||||1|0\r\n");

    auto empty = NewList();
    EXPECT_EQ(empty->Load(W(dir + "/empty.m3u").c_str()), S_OK);
    EXPECT_EQ(empty->GetCount(), 0u);
    EXPECT_TRUE(empty->IsLoaded());
    EXPECT_FALSE(empty->IsModified());

    auto missing = NewList();
    EXPECT_EQ(missing->Load(W(dir + "/none.m3u").c_str()), S_FALSE);
    EXPECT_TRUE(missing->IsLoaded());

    auto downloads = NewList();
    downloads->SetType(kDownloadList);
    EXPECT_EQ(downloads->Load(W(dir + "/dup.m3u").c_str()), S_OK);
    EXPECT_EQ(downloads->GetCount(), 0u);

    SetAllowRepeat(false);
    auto unique = NewList();
    EXPECT_EQ(unique->Load(W(dir + "/dup.m3u").c_str()), S_OK);
    EXPECT_EQ(unique->GetCount(), 3u);  // the second /m/a.mp3 is dropped; empty paths and URLs are no duplicates
    // Duplicates of the items already there, and within the file, by path and by URL.
    WriteFileBytes(dir + "/more.m3u", "/m/a.mp3|x|||||1|0\r\n/m/b.mp3|b||||http://h/s|1|0\r\n"
                                      "|c||||http://h/s|1|0\r\n/m/b.mp3|b2|||||1|0\r\n|d|||||1|0\r\n");
    EXPECT_EQ(unique->Load(W(dir + "/more.m3u").c_str()), S_OK);
    ASSERT_EQ(unique->GetCount(), 5u);
    EXPECT_EQ(ItemAt(unique.get(), 3)->title, L"b");
    EXPECT_EQ(ItemAt(unique.get(), 4)->title, L"d");
    SetAllowRepeat(true);
    auto repeated = NewList();
    EXPECT_EQ(repeated->Load(W(dir + "/dup.m3u").c_str()), S_OK);
    EXPECT_EQ(repeated->GetCount(), 4u);
    SetAllowRepeat(false);
}

TEST(ListFile, FailedSaveIsReportedAndKeepsTheOldFile) {
    const std::string dir = TempDir("list-save-fail");
    auto list = NewList();
    for (int i = 0; i < 50; ++i) list->AppendPath((L"/音乐/很长的文件名-" + std::to_wstring(i) + L".mp3").c_str());
    EXPECT_EQ(list->Save(W(dir + "/missing/l.m3u").c_str(), 0), E_FAIL);
    EXPECT_TRUE(list->IsModified());
    std::filesystem::create_directory(dir + "/dir.m3u");
    EXPECT_EQ(list->Save(W(dir + "/dir.m3u").c_str(), 0), E_FAIL);

    // The disk refuses the bytes part-way (a file-size limit holds for root).
    const std::string path = dir + "/old.m3u";
    WriteFileBytes(path, "/m/old.mp3|old|||||1|0\r\n");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HRESULT hr = list->Save(W(path).c_str(), 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(ReadFileBytes(path), "/m/old.mp3|old|||||1|0\r\n");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A list saved through a symbolic link, over a file its owner made
// read-only, and after a save that was killed midway.
TEST(ListFile, SaveKeepsLinksHonoursReadOnlyFilesAndClearsStaleTemporaries) {
    namespace fs = std::filesystem;
    const std::string dir = TempDir("list-save-cases");
    auto list = NewList();
    list->AppendPath(L"/音乐/一.mp3");
    const std::string line = "/音乐/一.mp3||||||0|0\r\n";

    fs::create_directory(dir + "/lists");
    WriteFileBytes(dir + "/lists/default.m3u", "old\r\n");
    fs::create_symlink("lists/default.m3u", dir + "/link.m3u");
    EXPECT_EQ(list->Save(W(dir + "/link.m3u").c_str(), 0), S_OK);
    EXPECT_TRUE(fs::is_symlink(dir + "/link.m3u"));
    EXPECT_EQ(ReadFileBytes(dir + "/lists/default.m3u"), line);

    const std::string locked = dir + "/locked.m3u";
    WriteFileBytes(locked, "old\r\n");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    list->SetModified();
    errno = 0;
    EXPECT_EQ(list->Save(W(locked).c_str(), 0), E_FAIL);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(ReadFileBytes(locked), "old\r\n");

    // 3,000 entries (about 90 KB), cut off after 16 KB.
    auto big = NewList();
    for (int i = 0; i < 3000; ++i) big->AppendPath((L"/音乐/歌" + std::to_wstring(i) + L".mp3").c_str());
    const std::string path = dir + "/lists/big.m3u";
    ASSERT_TRUE(orvo_test::KilledMidway([&] { big->Save(W(path).c_str(), 0); }, 16 * 1024));
    EXPECT_EQ(orvo_test::FolderEntries(dir + "/lists").size(), 2u);  // the cut-off temporary
    EXPECT_EQ(big->Save(W(path).c_str(), 0), S_OK);
    EXPECT_EQ(orvo_test::FolderEntries(dir + "/lists"), (std::vector<std::string>{"big.m3u", "default.m3u"}));
}

}  // namespace
