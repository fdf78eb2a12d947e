// The library window's list commands on real lists of the real library:
// remove duplicates, broken, selected and all entries, delete files into the
// trash of a temporary XDG_DATA_HOME, the add-URL loop and copying rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "platform/shell/file_manager.h"
#include "ui/songlist/list_commands.h"
#include "tests/support/test_support.h"

using namespace orvo;
using namespace orvo::ui;
namespace fs = std::filesystem;

namespace {

// The constructor is not explicit, so a braced path such as {L"/a"} in the tables below becomes an
// entry with no URL and no error.
struct Entry {
    Entry(std::wstring p, std::wstring u = L"", bool e = false) : path(std::move(p)), url(std::move(u)), error(e) {}
    std::wstring path;
    std::wstring url;
    bool error;
};

// Gives each test its own folder and an empty list named "shown". That list is not added to the
// library, so commands that take only a list can be tested without touching the library's
// contents.
class ListCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = orvo_test::TempDir("list_commands_" + name);
        ASSERT_EQ(GetConfig(config.put()), S_OK);
        // The data folder is set before the library is fetched, so the library is first used with
        // the test's folder in place.
        config->SetString(L"run.data", netbase::Utf8ToWide(dir).c_str());
        // The duplicate tests put one path into a list several times, so repeats are allowed here;
        // the copy test turns them off for itself.
        config->SetInt(L"ml.allow-repeat", 1);
        ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
        list = NewList(L"shown");
    }
    // The list is filled from memory and has no file behind it, so it is marked as loaded at once.
    // The caller holds the reference through the returned ComPtr.
    ComPtr<IMediaList> NewList(const wchar_t* name) {
        ComPtr<IMediaList> l;
        CreateMediaList(l.put());
        l->SetName(name);
        l->MarkLoaded();
        return l;
    }
    // Replaces the rows instead of adding to them, so loops over cases can call it again on the
    // same list.
    void Fill(const std::vector<Entry>& entries) {
        RemoveAllItems(list.get());
        for (const Entry& e : entries) {
            ComPtr<IMedia> item;
            CreateMedia(item.put());
            item->SetProperty(L"path", e.path.c_str());
            item->SetProperty(L"url", e.url.c_str());
            item->SetProperty(L"title", (e.path + e.url).c_str());
            item->SetError(e.error);
            list->Append(item.get());
        }
    }
    // Without an argument it reads the fixture's own list. The titles come in row order, so a
    // comparison checks the order as well as the contents.
    std::vector<std::wstring> Titles(IMediaList* l = nullptr) {
        if (!l) l = list.get();
        std::vector<std::wstring> out;
        for (int i = 0; i < static_cast<int>(l->GetCount()); ++i) {
            ComPtr<IMedia> item;
            l->GetItem(i, item.put());
            out.push_back(item->GetTitle());
        }
        return out;
    }

    std::string dir;
    ComPtr<IConfig> config;
    ComPtr<IMediaLibrary> library;
    ComPtr<IMediaList> list;
};

struct DuplicateCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::wstring> kept;
};

// Paths are compared with paths and URLs with URLs, and an empty one matches nothing. In the last
// case row 1 shares its URL with row 0 and row 2 shares its path with row 0, so only row 0 stays.
TEST_F(ListCommands, RemoveDuplicatesKeepsTheFirstOfEachPathOrUrl) {
    const DuplicateCase cases[] = {
        {"not adjacent", {{L"/a"}, {L"/b"}, {L"/a"}, {L"/c"}, {L"/b"}, {L"/a"}}, {L"/a", L"/b", L"/c"}},
        {"same URL", {{L"", L"http://x/1"}, {L"/p", L""}, {L"", L"http://x/1"}}, {L"http://x/1", L"/p"}},
        {"a path never matches a URL", {{L"http://x/1", L""}, {L"", L"http://x/1"}}, {L"http://x/1", L"http://x/1"}},
        {"both empty are no duplicates", {{L"", L""}, {L"", L""}}, {L"", L""}},
        {"case counts", {{L"/A.mp3"}, {L"/a.mp3"}}, {L"/A.mp3", L"/a.mp3"}},
        {"one item", {{L"/a"}}, {L"/a"}},
        {"the path or the URL of an item", {{L"/a", L"http://u"}, {L"/b", L"http://u"}, {L"/a", L"http://v"}},
         {L"/ahttp://u"}},
    };
    for (const DuplicateCase& c : cases) {
        // Names the case in a failure message, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        Fill(c.entries);
        RemoveDuplicateItems(list.get());
        EXPECT_EQ(Titles(), c.kept);
    }
}

TEST_F(ListCommands, RemoveBrokenAndRemoveAllTakeTheirRows) {
    Fill({{L"/a", L"", true}, {L"/b"}, {L"/c", L"", true}, {L"/d"}});
    // The return value is the number of rows removed. The two broken rows, 0 and 2, are not
    // neighbours, so the row numbers shift between the removals.
    EXPECT_EQ(RemoveBrokenItems(list.get()), 2);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"/b", L"/d"}));
    RemoveAllItems(list.get());
    EXPECT_EQ(list->GetCount(), 0u);
    // Emptying an empty list must be harmless, and so must a null list, which counts as nothing
    // removed.
    RemoveAllItems(list.get());
    EXPECT_EQ(RemoveDuplicateItems(nullptr), 0);
}

// The rows are numbers in the list as it was before the call, unsorted and with 2 given twice.
// Only "/c" and "/a" may go: once they are out, "/b" and "/d" remain, and the repeated 2 must not
// take another row.
TEST_F(ListCommands, RemoveSelectedTakesTheRowsInAnyOrder) {
    Fill({{L"/a"}, {L"/b"}, {L"/c"}, {L"/d"}});
    list->SetCurrentIndexQuiet(3);
    int nexts = 0;
    RemoveSelectedItems(list.get(), {2, 0, 2}, true, nullptr, [&] { ++nexts; });
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"/b", L"/d"}));
    // The current item "/d" was row 3 and lost two rows above it, so its index is 1. It was not
    // removed itself, so the next callback stays silent.
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_EQ(nexts, 0);
}

// Covers four kinds of row in one call: a stream without a file, a missing file, the current item
// and an ordinary file. Only the ordinary file may reach the trash.
TEST_F(ListCommands, DeleteFilesTrashesEachFileBeforeItsRowGoes) {
    // The variable belongs to the whole process, so the old value is copied before setenv replaces
    // it and is put back at the end for later tests.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string old_data = old ? old : "";
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    fs::create_directories(dir + "/data");
    std::vector<Entry> entries;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        orvo_test::WriteFileBytes(dir + "/" + name, "x");
        entries.push_back({netbase::Utf8ToWide(dir + "/" + name)});
    }
    entries.push_back({netbase::Utf8ToWide(dir + "/gone.mp3")});  // no file: it cannot move
    entries.push_back({L"", L"http://x/stream"});
    Fill(entries);
    list->SetCurrentIndexQuiet(1);
    std::vector<std::wstring> tried;
    // The command leaves the move itself to this callback and uses its answer to decide whether
    // the row goes. Here it is the real trash function, working in the folder set above.
    const auto results = DeleteItemFiles(list.get(), {4, 3, 1, 0}, [&](const std::wstring& path) {
        tried.push_back(path);
        return platform::MoveToTrash(path);
    });
    // The current item's row leaves but its file stays; the missing file keeps its row.
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{entries[2].path, entries[3].path}));
    // Four rows were asked for but only two files were tried: the stream has no file, and the
    // current item's file is left alone. The results follow the order of the given rows, 3 and
    // then 0.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path, entries[3].path);
    EXPECT_FALSE(results[0].moved);
    EXPECT_EQ(results[1].path, entries[0].path);
    EXPECT_TRUE(results[1].moved);
    EXPECT_FALSE(fs::exists(dir + "/a.mp3"));
    EXPECT_TRUE(fs::exists(dir + "/b.mp3"));
    EXPECT_TRUE(fs::exists(dir + "/c.mp3"));
    EXPECT_EQ(orvo_test::FolderEntries(dir + "/data/Trash/files"), std::vector<std::string>{"a.mp3"});
    // An empty value is treated like an unset one, as is usual for the XDG variables.
    if (old_data.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old_data.c_str(), 1);
}

TEST(ValidUrl, NeedsASchemeTheMarkerAndAHost) {
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"http://example.org/a.mp3", true},   {L"mms://host", true},
        {L"http://user:pw@host:8000/x", true}, {L"http://[::1]:80/", true},
        {L"rtsp+x.y-z://h", true},             {L"http://", false},
        {L"http:///path", false},              {L"://host", false},
        {L"host/path", false},                 {L"1http://host", false},
        {L"ht tp://host", false},              {L"http://:80/", false},
        {L"http://ho st/", false},             {L"", false},
        {L"http://user@/x", false},            {L"http://[]/", false},
    };
    // The text is added to the message because the comparison alone would print just two booleans.
    for (const auto& c : cases) EXPECT_EQ(IsValidUrl(c.text), c.valid) << netbase::WideToUtf8(c.text);
}

// A dialog that answers from a script of (result, text) pairs.
class ScriptedUrlDialog : public IUrlDialog {
public:
    explicit ScriptedUrlDialog(std::vector<std::pair<int, std::wstring>> answers) : answers_(std::move(answers)) {}
    int Run(std::wstring* text) override {
        // An exhausted script answers 2, the cancel result, and leaves the text alone. A command
        // that asks more often than planned thus ends instead of reading past the answers.
        if (runs >= answers_.size()) return 2;
        *text = answers_[runs].second;
        // runs moves on only after both halves of the pair are used, so it counts the scripted
        // answers given and also points to the next one.
        return answers_[runs++].first;
    }
    size_t runs = 0;

private:
    std::vector<std::pair<int, std::wstring>> answers_;
};

TEST_F(ListCommands, AddUrlAsksAboutInvalidTextAndFollowsTheAnswer) {
    // dialog holds the answers of the URL dialog and box those of the question about invalid text.
    // runs and browses are the expected numbers of dialog answers used and browse calls.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::wstring>> dialog;
        std::vector<int> box;
        std::vector<std::wstring> added;
        size_t runs;
        int browses;
    };
    // In the dialog 1 accepts and 2 cancels; in the box 6 is yes, 7 is no and 2 is cancel. Yes
    // means typing again, so "bad" followed by 6 brings a second dialog, while 7 adds "bad" as it
    // stands. The cancel case carries a valid URL to show that its text is dropped.
    const Case cases[] = {
        {"valid", {{1, L"http://h/a.mp3"}}, {}, {L"http://h/a.mp3"}, 1, 0},
        {"invalid, yes, valid", {{1, L"bad"}, {1, L"http://h/b.mp3"}}, {6}, {L"http://h/b.mp3"}, 2, 0},
        {"invalid and no adds it", {{1, L"bad"}}, {7}, {L"bad"}, 1, 0},
        {"invalid and cancel", {{1, L"bad"}}, {2}, {}, 1, 0},
        {"cancel", {{2, L"http://h/c.mp3"}}, {}, {}, 1, 0},
        {"browse", {{kUrlDialogBrowse, L""}}, {}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAllItems(list.get());
        ScriptedUrlDialog dialog(c.dialog);
        size_t asked = 0;
        int browses = 0;
        AddUrlItem(
            list.get(), dialog,
            [&](const std::wstring& text, const std::wstring& caption) {
                EXPECT_EQ(text, kInvalidUrlText);
                EXPECT_EQ(caption, L"音乐Orvo");
                // An unplanned question is answered with cancel, which ends the loop.
                return asked < c.box.size() ? c.box[asked++] : 2;
            },
            [&] { ++browses; });
        std::vector<std::wstring> urls;
        for (int i = 0; i < static_cast<int>(list->GetCount()); ++i) {
            ComPtr<IMedia> item;
            list->GetItem(i, item.put());
            urls.push_back(item->GetUrl());
        }
        EXPECT_EQ(urls, c.added);
        EXPECT_EQ(dialog.runs, c.runs);
        // Every scripted box answer must have been used, so a case fails if the question was
        // skipped.
        EXPECT_EQ(asked, c.box.size());
        EXPECT_EQ(browses, c.browses);
    }
}

// Of the rows 2, 0, 7, -1 and 2, the numbers 7 and -1 are outside the list and the second 2 would
// repeat "/c". Two rows are copied, in the order given and not in the order of the source list.
TEST_F(ListCommands, CopyRowsMakesReadyItemsAndLoadsTheTarget) {
    Fill({{L"/a"}, {L"", L"http://h/b"}, {L"/c"}});
    ComPtr<IMediaList> target;
    CreateMediaList(target.put());
    target->SetName(L"target");
    // The target has a file name and, unlike the lists from NewList, is not marked as loaded. The
    // copy has to see to that before it adds rows.
    target->SetFileName(L"target.m3u");
    library->AddList(target.get());
    config->SetInt(L"ml.allow-repeat", 0);
    EXPECT_EQ(CopyItemsToList(list.get(), {2, 0, 7, -1, 2}, target.get()), 2);
    EXPECT_TRUE(target->IsLoaded());
    EXPECT_EQ(Titles(target.get()), (std::vector<std::wstring>{L"/c", L"/a"}));
    ComPtr<IMedia> first;
    target->GetItem(0, first.put());
    EXPECT_TRUE(first->IsReady());
    EXPECT_STREQ(first->GetPath(), L"/c");
    // The library outlives the test, so the list is taken out again.
    library->RemoveList(target.get());
}

}  // namespace

namespace {

// A player facade that only reports a state and counts closes: the library
// tests need no sound.
class StatePlayer : public ISyncPlayer {
public:
    // The tests use 3 for playing, 2 for paused and 0 for closed.
    explicit StatePlayer(int state) : state_(state) {}
    // The out pointer is cleared before the refusal, as COM asks, so the caller never holds a
    // stray pointer.
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The tests keep the player on the stack, so references are not counted and a Release can
    // never delete it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreatePlayer(int, int) override { return E_NOTIMPL; }
    HRESULT Open(IMedia*) override { return E_NOTIMPL; }
    // Closing changes the state to 0, as later calls of GetState will report. A command that acts
    // on whether the player was playing must therefore read the state before it closes.
    HRESULT Close() override {
        ++closes;
        state_ = 0;
        return S_OK;
    }
    HRESULT Play() override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    HRESULT Pause() override { return E_NOTIMPL; }
    HRESULT PlayCurrent() override { return E_NOTIMPL; }
    HRESULT ReleasePlayer() override { return E_NOTIMPL; }
    HRESULT Seek(double) override { return E_NOTIMPL; }
    HRESULT GetPosition(double*) override { return E_NOTIMPL; }
    // Besides Close, this is the only call that reports success; the other playback calls return
    // E_NOTIMPL.
    HRESULT GetState(int* state) override {
        *state = state_;
        return S_OK;
    }
    HRESULT GetVolume(unsigned*) override { return E_NOTIMPL; }
    HRESULT SetVolume(int) override { return E_NOTIMPL; }
    HRESULT Reserved1(int) override { return E_NOTIMPL; }
    HRESULT Reserved2(int) override { return E_NOTIMPL; }
    HRESULT EnableSpectrum(bool) override { return E_NOTIMPL; }
    HRESULT GetVisualData(double, TimedLevel*) override { return E_NOTIMPL; }
    HRESULT EnableEQ(bool) override { return E_NOTIMPL; }
    HRESULT GetEQBand(int, short*) override { return E_NOTIMPL; }
    HRESULT SetEQBand(int, int) override { return E_NOTIMPL; }
    HRESULT GetBufferPercent(int*) override { return E_NOTIMPL; }
    HRESULT GetCurrentMedia(IMedia**) override { return E_NOTIMPL; }
    platform::HWND GetMainWindow() override { return nullptr; }
    HRESULT GetPlayer(IPlayer**) override { return E_NOTIMPL; }
    HRESULT IsEQEnabled(bool*) override { return E_NOTIMPL; }
    int closes = 0;

private:
    int state_;
};

class LibraryLists : public ListCommands {
protected:
    // The base runs first because it fetches the library that is emptied here. Its ASSERTs end
    // only its own function, not this one.
    void SetUp() override {
        ListCommands::SetUp();
        // The library is process-wide: start each test from an empty one.
        while (library->GetCount() > 0) {
            // The first list is taken each time, since the rest move up after a removal. The local
            // reference keeps the list alive through the call.
            ComPtr<IMediaList> l;
            library->GetList(0, l.put());
            library->RemoveList(l.get());
        }
        // Set after the lists are gone, so each test begins with no current list.
        library->SetCurrentIndex(-1);
    }
    // The type is set before the list joins the library, so the library receives it complete.
    ComPtr<IMediaList> Add(const wchar_t* name, int type) {
        ComPtr<IMediaList> l = NewList(name);
        l->SetType(type);
        library->AddList(l.get());
        return l;
    }
};

// The number is that of the user lists: the favourites and "二" give 2, while the web and download
// lists do not count. Once the new list is in, the next name ends in 3.
TEST_F(LibraryLists, ANewListIsNumberedByTheUserListsAndAdded) {
    Add(L"我的最爱", kUserList);
    Add(L"网络", kWebList);
    Add(L"下载管理", kDownloadList);
    Add(L"二", kUserList);
    EXPECT_EQ(NewListName(library.get()), L"新建列表2");
    ComPtr<IMediaList> made = AddNewList(library.get());
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->GetName(), L"新建列表2");
    EXPECT_TRUE(made->IsLoaded());
    // A new list starts as modified, with a file name already given, though nothing has been saved
    // by the test.
    EXPECT_TRUE(made->IsModified());
    EXPECT_EQ(library->GetCount(), 5u);
    EXPECT_NE(std::wstring(made->GetFileName()), L"");
    EXPECT_EQ(NewListName(library.get()), L"新建列表3");
}

TEST_F(LibraryLists, AListFileBecomesAListNamedAfterItUnlessItCannotBeRead) {
    const std::string file = dir + "/老歌 2.m3u";
    orvo_test::WriteFileBytes(file, "/m/a.mp3|甲|||||0|0\r\n/m/b.mp3|乙|||||0|0\r\n");
    ComPtr<IMediaList> list = AddListFromFile(library.get(), netbase::Utf8ToWide(file));
    ASSERT_TRUE(list);
    // The name is the file name without folder and extension; the space and the digit stay.
    EXPECT_STREQ(list->GetName(), L"老歌 2");
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(library->GetCount(), 1u);
    // A file named in GBK ("老歌" holds a pair that is also UTF-8) names its
    // list in Chinese.
    const std::string gbk_file = dir + "/\xC0\xCF\xB8\xE8.m3u";
    orvo_test::WriteFileBytes(gbk_file, "/m/a.mp3|\xBC\xD7|||||0|0\r\n");
    ComPtr<IMediaList> gbk_list = AddListFromFile(library.get(), netbase::Utf8ToWide(gbk_file));
    ASSERT_TRUE(gbk_list);
    EXPECT_STREQ(gbk_list->GetName(), L"老歌");
    // Removed so that the count at the end shows only the first list.
    library->RemoveList(gbk_list.get());
    // A folder with a list file's extension exists but cannot be read as a list, unlike the
    // missing file. Both must give null and leave the library as it was.
    fs::create_directories(dir + "/folder.m3u");
    EXPECT_FALSE(AddListFromFile(library.get(), netbase::Utf8ToWide(dir + "/missing.m3u")));
    EXPECT_FALSE(AddListFromFile(library.get(), netbase::Utf8ToWide(dir + "/folder.m3u")));
    EXPECT_EQ(library->GetCount(), 1u);
}

// The box that names the list files a save missed shows each name as the
// song list does: a GBK name in Chinese, whole.
TEST(UnsavedFiles, TheBoxShowsEachPathReadably) {
    const std::vector<std::wstring> paths = {
        netbase::Utf8ToWide("/home/u/.config/orvo/list2.m3u"),
        netbase::Utf8ToWide("/home/u/\xC0\xCF\xB8\xE8/\xB5\xDA\xCB\xC4\xCA\xD7\xB8\xE8\xC7\xFA.m3u"),
    };
    // Each path follows the message on a line of its own, with no line break after the last. The
    // plain ASCII path comes out unchanged.
    EXPECT_EQ(UnsavedFilesText(L"未能保存：", paths),
              L"未能保存：\n/home/u/.config/orvo/list2.m3u\n/home/u/老歌/第四首歌曲.m3u");
}

TEST_F(LibraryLists, DeletingAListFollowsItsTypeAndTheCurrentList) {
    struct Case {
        const char* name;
        std::vector<int> types;  // the library's lists
        int current;             // the current list before
        int doomed;              // the list deleted
        int state;               // the player's state
        bool deleted;
        int closes;
        int current_after;
    };
    // Deleting a list before the current one lowers the index: current 2 becomes 1 and still means
    // the same list. Deleting the current one keeps an index that exists, 0 of the remaining list,
    // or -1 when none is left. The player is closed when the current list goes while playing, not
    // while paused.
    const Case cases[] = {
        {"a web list stays", {0, 1}, 1, 1, 3, false, 0, 1},
        {"another list", {0, 0, 0}, 2, 1, 3, true, 0, 1},
        {"the current list while playing", {0, 0}, 1, 1, 3, true, 1, 0},
        {"the current list while paused", {0, 0}, 1, 1, 2, true, 0, 0},
        {"the current first list", {0, 0}, 0, 0, 3, true, 1, 0},
        {"the only list", {0}, 0, 0, 3, true, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again for each case, because the lists left by the case before would shift the
        // indexes.
        SetUp();
        // These references keep each list valid for the test even after the library has let it go.
        std::vector<ComPtr<IMediaList>> lists;
        for (int type : c.types) lists.push_back(Add(L"列表", type));
        library->SetCurrentIndex(c.current);
        StatePlayer player(c.state);
        EXPECT_EQ(DeleteLibraryList(library.get(), lists[c.doomed].get(), &player), c.deleted);
        EXPECT_EQ(library->GetCount(), c.types.size() - (c.deleted ? 1 : 0));
        EXPECT_EQ(player.closes, c.closes);
        EXPECT_EQ(library->GetCurrentIndex(), c.current_after);
    }
}

TEST_F(ListCommands, RemovingTheCurrentItemOfTheCurrentListClosesThePlayer) {
    struct Case {
        const char* name;
        bool list_is_current;
        int state;
        std::vector<int> rows;
        int closes;
        int nexts;
    };
    // The player closes only if the current item goes from the current list and the player is not
    // closed already. The next item is asked for only if it was playing and rows remain. Removing
    // a paused item does close the player, unlike deleting a whole list while paused.
    const Case cases[] = {
        {"playing, others left", true, 3, {1}, 1, 1},
        {"paused, others left", true, 2, {1}, 1, 0},
        {"closed", true, 0, {1}, 0, 0},
        {"not the current list", false, 3, {1}, 0, 0},
        {"not the current item", true, 3, {0}, 0, 0},
        {"playing, nothing left", true, 3, {0, 1, 2}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill({{L"/a"}, {L"/b"}, {L"/c"}});
        // "/b" is the current item in each case, so rows {1} hits it and rows {0} misses it.
        list->SetCurrentIndexQuiet(1);
        StatePlayer player(c.state);
        int nexts = 0;
        RemoveSelectedItems(list.get(), c.rows, c.list_is_current, &player, [&] { ++nexts; });
        EXPECT_EQ(player.closes, c.closes);
        EXPECT_EQ(nexts, c.nexts);
        // Holds because no case repeats a row or names one outside the list.
        EXPECT_EQ(list->GetCount(), 3 - c.rows.size());
    }
}

}  // namespace
