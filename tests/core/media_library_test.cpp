// The media library: the codes its notifications carry, the current list,
// and reading tags and format of items from their files or from the player.
#include "core/media_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/player_service.h"
#include "tests/core/play_recorder.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::MediaPath;

namespace {

// One notification of any kind. The list pointers are compared by address and hold no reference,
// so a test keeps its lists alive until it has checked the events.
struct Event {
    std::string kind;  // "list", "current", "library"
    int code;
    IMediaList* list;
    int a;  // list events: first argument; library events: unused
    IMediaList* other;  // library events: the other list
    bool operator==(const Event&) const = default;
};

// Lets a failed comparison print the events in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.kind << " " << e.code << " list=" << e.list << " a=" << e.a << " other=" << e.other;
}

// Puts all three callbacks into one vector, so a test can check the order between kinds as well as
// the contents. The trailing integers of the list callbacks are dropped.
class Recorder : public detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    // Unsubscribes while the events vector still exists; it is destroyed once this body has run.
    ~Recorder() override { Unadvise(); }
    void OnCurrentListEvent(int code, IMediaList* list, int a, int) override {
        events.push_back({"current", code, list, a, nullptr});
    }
    void OnListEvent(int code, IMediaList* list, int a, int, int) override {
        events.push_back({"list", code, list, a, nullptr});
    }
    void OnLibraryEvent(int code, IMediaList* list, IMediaList* other) override {
        events.push_back({"library", code, list, 0, other});
    }
    // Returns what came since the last call and leaves the vector empty. Tests also call it
    // without using the result, to drop the events of their own setup.
    std::vector<Event> Take() { return std::exchange(events, {}); }
    std::vector<Event> events;
};

// Uses EXPECT because the ASSERT macros return without a value and so work only in void functions.
ComPtr<IMediaList> NewList(const wchar_t* name) {
    ComPtr<IMediaList> list;
    EXPECT_EQ(CreateMediaList(list.put()), S_OK);
    list->SetName(name);
    return list;
}

// Gives the item a path and nothing else, so texts and duration found later come from whatever
// read it. The file need not exist.
ComPtr<IMedia> NewItem(const std::string& path) {
    ComPtr<IMedia> item;
    EXPECT_EQ(CreateMedia(item.put()), S_OK);
    item->SetProperty(L"path", netbase::Utf8ToWide(path).c_str());
    return item;
}

// Each test gets a library of its own: the last reference going ends it.
class Library : public ::testing::Test {
protected:
    // The settings are written before the library is fetched, so it finds this test's own folder
    // whenever it reads them. The count of zero then checks that no lists remain from an earlier
    // test.
    void SetUp() override {
        ASSERT_EQ(GetConfig(config_.put()), S_OK);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        config_->SetString(L"run.data", netbase::Utf8ToWide(orvo_test::TempDir("library_" + name)).c_str());
        config_->SetInt(L"ml.allow-repeat", 0);
        ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK);
        ASSERT_EQ(library_->GetCount(), 0u);
        ASSERT_TRUE(recorder_.Advise(library_.get()));
    }
    // Also runs after a failed ASSERT, so a playing query that a test installed does not reach the
    // next one.
    void TearDown() override {
        recorder_.Unadvise();
        detail::SetPlayingQuery(nullptr);
    }

    // Members are destroyed in reverse order: the recorder goes first, then the library, then the
    // configuration.
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    Recorder recorder_;
};

TEST_F(Library, LibraryEventCodes) {
    auto a = NewList(L"a"), b = NewList(L"b"), c = NewList(L"c");
    EXPECT_EQ(library_->AddList(a.get()), S_OK);
    EXPECT_EQ(library_->AddList(b.get()), S_OK);
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"library", 1, a.get(), 0, nullptr},
                                                    {"library", 1, b.get(), 0, nullptr}}));
    // Adding the first list already made it current without an event of its own: no code 16 came
    // from AddList, yet this first change names a as the previous list.
    EXPECT_EQ(library_->SetCurrentIndex(1), S_OK);
    EXPECT_EQ(library_->SetCurrentIndex(1), S_OK);  // unchanged, still told
    EXPECT_EQ(library_->SetCurrentIndex(-1), S_OK);
    // With two lists, 0 and 1 are valid and -1 means no current list. Index 2 is refused and sends
    // nothing, which is why three events follow from four calls.
    EXPECT_EQ(library_->SetCurrentIndex(2), E_UNEXPECTED);
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"library", 16, b.get(), 0, a.get()},
                                                    {"library", 16, b.get(), 0, b.get()},
                                                    {"library", 16, nullptr, 0, b.get()}}));
    ComPtr<IMediaList> old;
    // The replaced list comes back through the out parameter, and the event carries it as the
    // other list.
    EXPECT_EQ(library_->SetList(0, c.get(), old.put()), S_OK);
    EXPECT_EQ(old.get(), a.get());
    // The result is S_FALSE although b was in the library, so success has to be read from the
    // event or the count.
    EXPECT_EQ(library_->RemoveList(b.get()), S_FALSE);  // found or not
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"library", 4, c.get(), 0, a.get()},
                                                    {"library", 2, b.get(), 0, nullptr}}));
    EXPECT_EQ(library_->GetCount(), 1u);
}

// Every list event reaches OnListEvent; the current list's also reaches
// OnCurrentListEvent, right after it.
TEST_F(Library, ListEventCodes) {
    auto current = NewList(L"current"), other = NewList(L"other");
    library_->AddList(other.get());
    library_->AddList(current.get());
    library_->SetCurrentList(current.get());
    // Drops the events from adding and selecting the lists.
    recorder_.Take();
    IMediaList* cur = current.get();
    current->AppendPath(L"/m/a.mp3");
    current->AppendPath(L"/m/b.mp3");
    // After this the order is c, a, b, so RemoveAt(2) below takes b, behind the current item at
    // index 1. No second selection event is due.
    current->InsertAt(NewItem("/m/c.mp3").get(), 0);
    current->SetCurrentIndex(1);
    current->RemoveAt(2);
    EXPECT_EQ(library_->FireListEvent(cur, 4, 1, -1, -1), S_OK);
    // For an append the argument is the count afterwards (1, then 2); for inserting, selecting,
    // removing and changing it is the index of the item.
    EXPECT_EQ(recorder_.Take(),
              (std::vector<Event>{{"list", 1, cur, 1, nullptr},  {"current", 1, cur, 1, nullptr},
                                  {"list", 1, cur, 2, nullptr},  {"current", 1, cur, 2, nullptr},
                                  {"list", 32, cur, 0, nullptr}, {"current", 32, cur, 0, nullptr},
                                  {"list", 16, cur, 1, nullptr}, {"current", 16, cur, 1, nullptr},
                                  {"list", 2, cur, 2, nullptr},  {"current", 2, cur, 2, nullptr},
                                  {"list", 4, cur, 1, nullptr},  {"current", 4, cur, 1, nullptr}}));
    other->AppendPath(L"/m/x.mp3");
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"list", 1, other.get(), 1, nullptr}}));
    // This list was not added to the library, so its own append reaches no receiver and firing an
    // event for it is refused.
    auto outside = NewList(L"outside");
    outside->AppendPath(L"/m/y.mp3");
    EXPECT_EQ(library_->FireListEvent(outside.get(), 4, 0, -1, -1), E_INVALIDARG);
    EXPECT_TRUE(recorder_.Take().empty());
}

TEST_F(Library, RemovingAListBeforeTheCurrentOneKeepsItCurrent) {
    auto a = NewList(L"a"), b = NewList(L"b"), c = NewList(L"c");
    for (auto* l : {a.get(), b.get(), c.get()}) library_->AddList(l);
    // Index 2 is c. Removing a shifts c down to 1, and the stored index has to follow or it would
    // point past the end.
    library_->SetCurrentIndex(2);
    library_->RemoveList(a.get());
    EXPECT_EQ(library_->GetCurrentIndex(), 1);
    ComPtr<IMediaList> now;
    EXPECT_EQ(library_->GetCurrentList(now.put()), S_OK);
    EXPECT_EQ(now.get(), c.get());
    // Removing the current list itself leaves the index at 1 although only b, at 0, remains. A
    // caller must therefore go by the S_FALSE of GetCurrentList and not take the index as proof of
    // a list.
    library_->RemoveList(c.get());
    EXPECT_EQ(library_->GetCurrentIndex(), 1);
    EXPECT_EQ(library_->GetCurrentList(now.put()), S_FALSE);
}

// A change of the playing item reaches the receivers as "changed" of the
// current list only when it is that list's current item.
TEST_F(Library, TouchCurrentItem) {
    auto list = NewList(L"l");
    library_->AddList(list.get());
    library_->SetCurrentList(list.get());
    list->AppendPath(L"/m/a.mp3");
    list->AppendPath(L"/m/b.mp3");
    list->SetCurrentIndex(1);
    // Saving clears the modified mark, so the mark seen below can come only from the touch.
    ASSERT_EQ(library_->SaveList(list.get(), 0), S_OK);
    EXPECT_FALSE(list->IsModified());
    recorder_.Take();
    // Items are matched by path: NewItem makes a new object each time, and the one for b.mp3 below
    // is still recognised. The list is marked modified even when the item is not the current one;
    // the match decides just the event.
    EXPECT_EQ(library_->TouchCurrentItem(NewItem("/m/a.mp3").get(), 1), S_OK);  // not the current item
    EXPECT_TRUE(recorder_.Take().empty());
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(library_->TouchCurrentItem(NewItem("/m/b.mp3").get(), 0), S_OK);  // no event asked for
    EXPECT_TRUE(recorder_.Take().empty());
    // The event carries 1, the index of b.mp3 in the list.
    EXPECT_EQ(library_->TouchCurrentItem(NewItem("/m/b.mp3").get(), 1), S_OK);
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"list", 4, list.get(), 1, nullptr},
                                                    {"current", 4, list.get(), 1, nullptr}}));
}

// List files: relative names under the data folder, absolute ones as they are.
TEST_F(Library, ListFilesFindAndSaveAll) {
    const std::string data = netbase::WideToUtf8(config_->GetString(L"run.data"));
    const std::string elsewhere = orvo_test::TempDir("library_elsewhere") + "/abs.m3u";
    auto relative = NewList(L"Relative"), absolute = NewList(L"Absolute"), unloaded = NewList(L"Unloaded");
    relative->SetFileName(L"mine.m3u");
    absolute->SetFileName(netbase::Utf8ToWide(elsewhere).c_str());
    unloaded->SetFileName(L"unloaded.m3u");
    for (auto* l : {relative.get(), absolute.get(), unloaded.get()}) library_->AddList(l);
    // No file yet: loaded, empty.
    EXPECT_EQ(library_->LoadList(relative.get()), S_OK);
    EXPECT_TRUE(relative->IsLoaded());
    EXPECT_EQ(relative->GetCount(), 0u);
    relative->AppendPath(L"/m/a.mp3");
    // Stands in for a load, since SaveAll passes over lists that were not loaded.
    absolute->MarkLoaded();
    absolute->AppendPath(L"/m/b.mp3");
    unloaded->AppendPath(L"/m/c.mp3");  // modified but never loaded: not saved
    EXPECT_EQ(library_->SaveAll(0), S_OK);
    EXPECT_TRUE(std::filesystem::exists(data + "/mine.m3u"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(data + "/unloaded.m3u"));
    EXPECT_FALSE(relative->IsModified());

    // A second list on the same file name shows that the entry really reached the disk and is not
    // just held in memory.
    auto again = NewList(L"Again");
    again->SetFileName(L"mine.m3u");
    library_->AddList(again.get());
    EXPECT_EQ(library_->LoadList(again.get()), S_OK);
    ASSERT_EQ(again->GetCount(), 1u);

    ComPtr<IMediaList> found;
    EXPECT_EQ(library_->FindList(L"Absolute", 0, found.put()), S_OK);
    EXPECT_EQ(found.get(), absolute.get());
    // A failed search also clears the out pointer, which held the list from the search before.
    EXPECT_EQ(library_->FindList(L"absolute", 0, found.put()), S_FALSE);  // case matters
    EXPECT_FALSE(found);
    EXPECT_EQ(library_->FindList(L"Absolute", 4, found.put()), S_FALSE);  // and the kind

    // A removed list takes its file along.
    library_->RemoveList(relative.get());
    EXPECT_FALSE(std::filesystem::exists(data + "/mine.m3u"));
}

// A list that cannot be written does not stop the others; SaveAll fails and
// that list stays modified, which is how a caller tells which one it was.
TEST_F(Library, SaveAllTriesEveryListAndReportsAFailure) {
    const std::string data = netbase::WideToUtf8(config_->GetString(L"run.data"));
    // The folder "gone" is not created, so the file cannot be opened for writing.
    const std::string nowhere = orvo_test::TempDir("library_nowhere") + "/gone/x.m3u";
    auto doomed = NewList(L"Doomed"), fine = NewList(L"Fine");
    doomed->SetFileName(netbase::Utf8ToWide(nowhere).c_str());
    fine->SetFileName(L"fine.m3u");
    // The failing list is added first, so the saved file of the second proves that SaveAll went on
    // after the failure.
    for (auto* l : {doomed.get(), fine.get()}) {
        library_->AddList(l);
        l->MarkLoaded();
        l->AppendPath(L"/m/a.mp3");
    }
    // Checks for failure in general, not for a particular code.
    EXPECT_TRUE(FAILED(library_->SaveAll(0)));
    EXPECT_TRUE(std::filesystem::exists(data + "/fine.m3u"));
    EXPECT_FALSE(fine->IsModified());
    EXPECT_TRUE(doomed->IsModified());
    library_->RemoveList(fine.get());
    library_->RemoveList(doomed.get());
}

// Tags as the encoder wrote them, through the item's own LoadInfo.
TEST_F(Library, ReadsTagsAndFormatFromTheFile) {
    // The item knows just its path and is in no list; LoadInfo still finds its way to the tag
    // reader.
    auto item = NewItem(MediaPath("l3_id3v1.mp3"));
    MediaFormat format;
    EXPECT_EQ(item->LoadInfo(&format), S_OK);
    EXPECT_TRUE(item->IsReady());
    EXPECT_EQ(std::wstring(item->GetTitle()), L"Tone 440");
    EXPECT_EQ(std::wstring(item->GetArtist()), L"Orvo Tests");
    EXPECT_EQ(std::wstring(item->GetAlbum()), L"Fixtures");
    EXPECT_EQ(item->GetDuration(), 3.0);
    EXPECT_FALSE(item->IsError());
    EXPECT_EQ(format.format, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.sample_rate, 44100);
    EXPECT_EQ(format.bits, 16);
    // The field holds the rate in the form ByteRateField gives it, so it is compared through that
    // function and not with the plain number.
    EXPECT_EQ(format.byte_rate, ByteRateField(16000));
    EXPECT_EQ(format.year, 2024);
    // Zero is a real ID3v1 genre, so it cannot be taken as a sign that the tag had none.
    EXPECT_EQ(format.genre, 0);  // "Blues"

    // Read again: the item keeps its texts, the format is filled anyway.
    item->SetProperty(L"title", L"Mine");
    MediaFormat again;
    EXPECT_EQ(library_->ReadMediaInfo(item.get(), &again), S_OK);
    EXPECT_EQ(std::wstring(item->GetTitle()), L"Mine");
    EXPECT_EQ(again.sample_rate, 44100);
    // The format record is optional; leaving it out does not change the result.
    EXPECT_EQ(library_->ReadMediaInfo(item.get(), nullptr), S_OK);
}

// Chinese texts must arrive as whole characters. The format code is 3 here, where the MP3 file
// above gave 1.
TEST_F(Library, ReadsAsfTags) {
    auto item = NewItem(MediaPath("wma2_44k_stereo.wma"));
    MediaFormat format;
    EXPECT_EQ(library_->ReadMediaInfo(item.get(), &format), S_OK);
    EXPECT_EQ(std::wstring(item->GetTitle()), L"测试音");
    EXPECT_EQ(std::wstring(item->GetArtist()), L"测试歌手");
    EXPECT_EQ(std::wstring(item->GetAlbum()), L"测试专辑");
    EXPECT_EQ(item->GetDuration(), 3.0);
    EXPECT_EQ(format.format, 3);
    EXPECT_EQ(format.sample_rate, 44100);
}

TEST_F(Library, ReadsRealMediaTags) {
    auto item = NewItem(MediaPath("ra144_8k_mono.rm"));
    MediaFormat format;
    // A value the reader would not leave by chance: if it did not reset the record, the 9 would
    // still be there.
    format.format = 9;
    EXPECT_EQ(library_->ReadMediaInfo(item.get(), &format), S_OK);
    EXPECT_EQ(std::wstring(item->GetTitle()), L"测试音");
    EXPECT_EQ(std::wstring(item->GetArtist()), L"测试歌手");
    // A missing album gives an empty string and not a null pointer, which could not be turned into
    // a wstring.
    EXPECT_EQ(std::wstring(item->GetAlbum()), L"");
    EXPECT_EQ(format.format, 0);  // the record starts cleared
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.sample_rate, 8000);
}

TEST_F(Library, UnreadableAndUrlItems) {
    struct Case {
        std::string path;
        HRESULT result;
        bool error;
        bool ready;
    };
    // Files the reader has no parser for still play: only a missing file is
    // marked in error here.
    const std::vector<Case> cases = {
        {MediaPath("vorbis_44k_stereo.ogg"), S_FALSE, false, false},
        {MediaPath("aac_44k_stereo.aac"), S_FALSE, false, false},
        {MediaPath("tone440_44k_stereo.wav"), S_FALSE, false, false},
        {MediaPath("no-such-file.mp3"), S_FALSE, true, false},
        {MediaPath("l2_192_44k_stereo.mp2"), S_OK, false, true},  // no tags: ready, texts empty
    };
    // S_FALSE alone does not tell a missing file from one without a parser; the error mark does.
    // The MP2 file shows that ready means the read succeeded, not that a title was found.
    for (const auto& c : cases) {
        auto item = NewItem(c.path);
        MediaFormat format;
        EXPECT_EQ(library_->ReadMediaInfo(item.get(), &format), c.result) << c.path;
        EXPECT_EQ(item->IsError(), c.error) << c.path;
        EXPECT_EQ(item->IsReady(), c.ready) << c.path;
        EXPECT_EQ(std::wstring(item->GetTitle()), L"") << c.path;
    }
    ComPtr<IMedia> url;
    ASSERT_EQ(CreateMedia(url.put()), S_OK);
    url->SetProperty(L"url", L"http://127.0.0.1/stream.mp3");
    // A stream address is left neither ready nor in error: E_PENDING says its information cannot
    // be had yet, so a caller can ask again later.
    EXPECT_EQ(library_->ReadMediaInfo(url.get(), nullptr), E_PENDING);
    EXPECT_FALSE(url->IsReady());
    EXPECT_FALSE(url->IsError());
    // The item is required, unlike the format record.
    EXPECT_EQ(library_->ReadMediaInfo(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Library, RefreshItemTellsTheListChanged) {
    auto list = NewList(L"l");
    library_->AddList(list.get());
    list->Append(NewItem(MediaPath("l3_id3v1.mp3")).get());
    list->Append(NewItem(MediaPath("no-such-file.mp3")).get());
    // The list became current when it was added. Deselecting it leaves one event for each refresh,
    // without the second one for the current list.
    library_->SetCurrentIndex(-1);
    recorder_.Take();
    MediaFormat format;
    EXPECT_EQ(library_->RefreshItem(list.get(), 0, &format), S_OK);
    EXPECT_EQ(library_->RefreshItem(list.get(), 1, &format), S_FALSE);
    // Index 2 is past the two items. The result equals that of the unreadable item, but nothing
    // changed, so no event follows.
    EXPECT_EQ(library_->RefreshItem(list.get(), 2, &format), S_FALSE);
    // The unreadable item changed too: it is now marked in error.
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{"list", 4, list.get(), 0, nullptr},
                                                    {"list", 4, list.get(), 1, nullptr}}));
    ComPtr<IMedia> first;
    list->GetItem(0, first.put());
    EXPECT_EQ(std::wstring(first->GetArtist()), L"Orvo Tests");
}

// The item that plays is read from the player service, never from its file.
ComPtr<IMedia> playing_item;
// SetPlayingQuery takes a plain function with no context argument, so the item and player it hands
// out have to live outside the test.
ComPtr<IPlayer> playing_player;
// Both pointers are empty outside the one test that fills them. The assignments give the caller
// references of its own.
void Playing(ComPtr<IMedia>* item, ComPtr<IPlayer>* player) {
    *item = playing_item;
    *player = playing_player;
}

TEST_F(Library, PlayingItemComesFromThePlayer) {
    const std::string path = MediaPath("l3_id3v1.mp3");
    ASSERT_EQ(CreatePlayer(playing_player.put(), "wave_out:null"), S_OK);
    ASSERT_EQ(playing_player->Init(), S_OK);
    // A separate object from the one read below; the two have just the path in common, and that is
    // how the library knows the item is playing.
    playing_item = NewItem(path);
    detail::SetPlayingQuery(&Playing);

    // Closed: not yet to be had, and the file is not touched.
    auto same = NewItem(path);
    // The same file reads with S_OK in an earlier test, so E_PENDING shows that the library asked
    // the player and did not fall back to the file.
    EXPECT_EQ(library_->ReadMediaInfo(same.get(), nullptr), E_PENDING);
    EXPECT_FALSE(same->IsReady());

    orvo_test::PlayRecorder opened;
    // Subscribed before Open, so the state change waited for below cannot be missed.
    ASSERT_TRUE(opened.Advise(playing_player.get()));
    ASSERT_EQ(playing_player->Open(netbase::Utf8ToWide(path).c_str()), S_OK);
    ASSERT_TRUE(opened.WaitFor("state 10 0"));
    MediaFormat format;
    EXPECT_EQ(library_->ReadMediaInfo(same.get(), &format), S_OK);
    EXPECT_EQ(std::wstring(same->GetTitle()), L"Tone 440");
    EXPECT_EQ(format.sample_rate, 44100);
    opened.Unadvise();
    // The query goes first, so that nothing can ask for the playing item while the two pointers
    // are being emptied. They are globals and would otherwise hold the player until the program
    // ends.
    detail::SetPlayingQuery(nullptr);
    playing_item.Reset();
    playing_player.Reset();
}

// Chinese music folders hold names and ID3v1 tags in GBK beside UTF-8 and
// Latin-1 ones: the tag reader and the playing engine open each file by its
// bytes and give its title as characters, and a list saved and loaded again
// keeps both.
TEST_F(Library, NamesAndTagsInGbkUtf8AndLatin1) {
    struct Case {
        std::string name;       // bytes on disk
        std::string tag_bytes;  // the ID3v1 title field
        std::wstring title;
    };
    // Name and tag encodings are mixed on purpose: the encoding of one must not be inferred from
    // the other. The first two tags are different bytes, four in GBK and six in UTF-8, for the
    // same title.
    const Case cases[] = {
        {"\xB3\xBF\xB9\xE2.mp3", "\xB3\xBF\xB9\xE2", L"晨光"},  // GBK name, GBK tag
        {"caf\xE9.mp3", "\xE6\x99\xA8\xE5\x85\x89", L"晨光"},       // Latin-1 name, UTF-8 tag
        {"晨光.mp3", "Morning", L"Morning"},                           // UTF-8 name, ASCII tag
    };
    const std::string dir = orvo_test::TempDir("library_text_names");
    ComPtr<IPlayer> player;
    ASSERT_EQ(CreatePlayer(player.put(), "wave_out:null"), S_OK);
    ASSERT_EQ(player->Init(), S_OK);
    auto list = NewList(L"names");
    for (const Case& c : cases) {
        std::string bytes = orvo_test::ReadFileBytes(MediaPath("l3_id3v1.mp3"));
        std::string field = c.tag_bytes;
        // An ID3v1 title is exactly 30 bytes, padded with zeros: the four GBK bytes get 26. A
        // shorter field would shrink the file and shift the tag from its fixed place.
        field.resize(30, '\0');
        // The tag is the last 128 bytes of the file and starts with the three letters "TAG", so
        // the title begins 128 - 3 = 125 bytes before the end.
        bytes.replace(bytes.size() - 125, 30, field);
        const std::string path = dir + "/" + c.name;
        orvo_test::WriteFileBytes(path, bytes);

        auto read = NewItem(path);
        EXPECT_EQ(library_->ReadMediaInfo(read.get(), nullptr), S_OK) << path;
        EXPECT_EQ(std::wstring(read->GetTitle()), c.title) << path;
        EXPECT_FALSE(read->IsError()) << path;

        // A new recorder for each file, so the wait below cannot be met by the state of the file
        // before.
        orvo_test::PlayRecorder opened;
        ASSERT_TRUE(opened.Advise(player.get()));
        // Opens by the item's wide path, which works only if that turns back into the exact bytes
        // of the name on disk.
        ASSERT_EQ(player->Open(read->GetPath()), S_OK) << path;
        ASSERT_TRUE(opened.WaitFor("state 10 0")) << path;
        // An item without a title, so the text compared below comes from the player and not from
        // the earlier read.
        auto played = NewItem(path);
        EXPECT_EQ(player->GetMediaInfo(played.get(), nullptr), S_OK) << path;
        EXPECT_EQ(std::wstring(played->GetTitle()), c.title) << path;
        player->Close();
        opened.Unadvise();
        // This item carries the title read from its tag, which gives the saved list both a path
        // and a title to keep.
        list->Append(read.get());
    }
    const std::wstring file = netbase::Utf8ToWide(dir + "/names.m3u");
    ASSERT_EQ(list->Save(file.c_str(), 0), S_OK);
    auto loaded = NewList(L"loaded");
    ASSERT_EQ(loaded->Load(file.c_str()), S_OK);
    ASSERT_EQ(loaded->GetCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        ComPtr<IMedia> item;
        ASSERT_EQ(loaded->GetItem(static_cast<int>(i), item.put()), S_OK);
        // Compared as bytes, since two of the three names are not valid UTF-8. The titles come
        // from the list file, as the loaded items are not read again here.
        EXPECT_EQ(netbase::WideToUtf8(item->GetPath()), dir + "/" + cases[i].name);
        EXPECT_EQ(std::wstring(item->GetTitle()), cases[i].title);
    }
    // These three bytes are U+FFFD in UTF-8, the character put in place of bytes that cannot be
    // decoded. Finding none shows that saving replaced no part of a name or title.
    EXPECT_EQ(orvo_test::ReadFileBytes(netbase::WideToUtf8(file)).find("\xEF\xBF\xBD"), std::string::npos);
}

}  // namespace
