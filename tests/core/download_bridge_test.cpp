// The download list's receivers of the download manager's reports: item
// properties, the index signals, and the move of a finished download into
// the favourites list, with the reports arriving on another thread as they
// do from the manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "tests/support/test_support.h"

using namespace orvo;

namespace {

// A real list item that also keeps the property texts it was given.
class LoggedMedia : public Media {
public:
    // Logs a pair only when name and value are both non-null, and does so before the base class
    // handles it, so the log shows the order and exact text of the calls whatever the item then
    // makes of them.
    HRESULT SetProperty(const wchar_t* name, const wchar_t* value) override {
        if (name && value) texts.push_back(std::wstring(name) + L"=" + value);
        return Media::SetProperty(name, value);
    }
    std::vector<std::wstring> texts;
};

// One emitted signal, reduced to a common form so that a single vector can show the order of
// different signals. The value is a double: the tests' 5000000000 and 12.5 both fit it exactly, so
// == needs no tolerance.
struct Emitted {
    std::string kind;
    int index;
    double value;
    bool operator==(const Emitted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Emitted& e) {
    return out << e.kind << " " << e.index << " " << e.value;
}

// Connects in its constructor and is disconnected by the has_slots base when it goes. The tests
// create it after adding their items, so it sees only what the reports cause. The log has no lock
// and is read only after OnOtherThread has returned.
class SignalLog : public sigslot::has_slots {
public:
    SignalLog() {
        DownloadStateSignal.connect(this, &SignalLog::State);
        DownloadSizeSignal.connect(this, &SignalLog::Size);
        DownloadPercentSignal.connect(this, &SignalLog::Percent);
    }
    void State(int index, int state) { log.push_back({"state", index, static_cast<double>(state)}); }
    void Size(int index, int64_t size) { log.push_back({"size", index, static_cast<double>(size)}); }
    void Percent(int index, float percent) { log.push_back({"percent", index, percent}); }
    std::vector<Emitted> log;
};

// Emits on a thread of its own, as the download manager does.
template <class F>
void OnOtherThread(F f) {
    // The join makes everything the thread wrote visible to the test, so the checks after it need
    // no locking, and lambdas may capture locals by reference.
    std::thread(f).join();
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetConfig(config_.put()), S_OK);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = orvo_test::TempDir("bridge_" + name);
        config_->SetString(L"run.data", netbase::Utf8ToWide(folder_).c_str());
        config_->SetInt(L"ml.allow-repeat", 0);
        ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK);
        // The download list is always present, so a library count of 1 means that no other list
        // exists.
        downloads_ = AddList(L"下载管理", L"download.m3u", kDownloadList);
    }
    void TearDown() override {
        // Takes the list at index 0 each time because the count shrinks with each removal; an
        // index that moved up would skip lists.
        while (library_->GetCount() > 0) {
            ComPtr<IMediaList> list;
            library_->GetList(0, list.put());
            library_->RemoveList(list.get());
        }
    }
    // Returns a bare pointer although its own reference ends here: it stays valid only while the
    // library keeps the list. The list is marked loaded, so a test that needs an unloaded one has
    // to call Unload itself.
    MediaList* AddList(const wchar_t* name, const wchar_t* file, int type) {
        ComPtr<IMediaList> list;
        EXPECT_EQ(CreateMediaList(list.put()), S_OK);
        list->SetName(name);
        list->SetFileName(file);
        list->SetType(type);
        list->MarkLoaded();
        library_->AddList(list.get());
        return static_cast<MediaList*>(list.get());
    }
    // The returned pointer is kept alive by the list, not by the caller, so it must not be used
    // once the item may have left the list.
    LoggedMedia* AddDownload(MediaList* list, const std::wstring& url, const std::wstring& path) {
        ComPtr<LoggedMedia> item;
        platform::CreateInstance<LoggedMedia>(IID_IMedia, reinterpret_cast<IMedia**>(item.put()));
        item->SetProperty(L"url", url.c_str());
        item->SetProperty(L"path", path.c_str());
        item->SetProperty(L"title", L"晴天");
        item->SetProperty(L"artist", L"周杰伦");
        // Drops the four texts set above, so that a test sees only those written by the reports.
        item->texts.clear();
        list->Append(item.get());
        return item.get();
    }

    std::string folder_;
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    MediaList* downloads_ = nullptr;
};

TEST_F(Bridge, FindByTaskIdComparesWholeUrlsWithCase) {
    AddDownload(downloads_, L"http://h/a.mp3", L"/m/a.mp3");
    AddDownload(downloads_, L"http://h/歌.mp3", L"/m/b.mp3");
    ComPtr<IMedia> item;
    // The id is a narrow string and the item's URL a wide one, so this non-ASCII URL also checks
    // the conversion between them.
    EXPECT_EQ(downloads_->FindByTaskId("http://h/歌.mp3", item.put()), 1);
    ASSERT_TRUE(item);
    EXPECT_STREQ(item->GetPath(), L"/m/b.mp3");
    // Three near misses: another letter case, a prefix of a real URL, and an empty id.
    EXPECT_EQ(downloads_->FindByTaskId("http://h/A.mp3", nullptr), -1);
    EXPECT_EQ(downloads_->FindByTaskId("http://h/a.mp", nullptr), -1);
    EXPECT_EQ(downloads_->FindByTaskId("", nullptr), -1);
}

TEST_F(Bridge, SizeAndPercentSetTextsAndSignalByIndex) {
    AddDownload(downloads_, L"http://h/a.mp3", L"/m/a.mp3");
    // The item under test is the second one, so its index of 1 cannot be mistaken for a default of
    // 0.
    LoggedMedia* item = AddDownload(downloads_, L"http://h/b.mp3", L"/m/b.mp3");
    SignalLog signals;
    OnOtherThread([&] {
        // This size does not fit 32 bits: cut down to them it would read 705032704.
        downloads_->OnDownloadSize("http://h/b.mp3", 5000000000LL);
        downloads_->OnDownloadPercent("http://h/b.mp3", 12.5f);
        downloads_->OnDownloadState("http://h/b.mp3", 4);
        // A URL that is not in the list has no index to signal, so these two reports must leave no
        // trace in either log below.
        downloads_->OnDownloadState("http://h/unknown.mp3", 5);
        downloads_->OnDownloadPercent("http://h/unknown.mp3", 1.0f);
    });
    EXPECT_EQ(item->texts, (std::vector<std::wstring>{L"size=5000000000", L"percent=12.500000", L"state=4"}));
    EXPECT_EQ(signals.log, (std::vector<Emitted>{{"size", 1, 5e9}, {"percent", 1, 12.5}, {"state", 1, 4}}));
    EXPECT_EQ(item->GetState(), 4);
    EXPECT_FLOAT_EQ(item->GetPercent(), 12.5f);
}

TEST_F(Bridge, FinishedDownloadMovesIntoTheLastFavouritesList) {
    AddList(L"我的最爱", L"old.m3u", kUserList);
    // Two user lists share the name, and the later one must receive the item. The third has the
    // name but another type, so being last does not make it the target.
    MediaList* favourites = AddList(L"我的最爱", L"default.m3u", kUserList);
    AddList(L"我的最爱", L"web.m3u", kWebFavourites);  // not a user list
    // AddList marked the list loaded; unloading it shows that the move loads its target first,
    // which IsLoaded confirms below.
    favourites->Unload();
    AddDownload(downloads_, L"http://h/a.mp3", L"/m/a.mp3");
    AddDownload(downloads_, L"http://h/b.mp3", L"/m/b.mp3");
    SignalLog signals;
    OnOtherThread([&] { downloads_->OnDownloadState("http://h/b.mp3", 5); });
    ASSERT_EQ(downloads_->GetCount(), 1u);
    ASSERT_EQ(favourites->GetCount(), 1u);
    EXPECT_TRUE(favourites->IsLoaded());
    ComPtr<IMedia> moved;
    favourites->GetItem(0, moved.put());
    EXPECT_STREQ(moved->GetPath(), L"/m/b.mp3");
    EXPECT_STREQ(moved->GetUrl(), L"http://h/b.mp3");
    EXPECT_STREQ(moved->GetTitle(), L"晴天");
    EXPECT_STREQ(moved->GetArtist(), L"周杰伦");
    EXPECT_TRUE(moved->IsReady());
    // The signal carries index 1, the place the item had before the move, though the download list
    // now holds a single item.
    EXPECT_EQ(signals.log, (std::vector<Emitted>{{"state", 1, 5}}));
}

TEST_F(Bridge, FinishedDownloadWithoutFavouritesStaysDoneAndIsTold) {
    LoggedMedia* item = AddDownload(downloads_, L"http://h/a.mp3", L"/m/a.mp3");
    SignalLog signals;
    OnOtherThread([&] { downloads_->OnDownloadState("http://h/a.mp3", 5); });
    EXPECT_EQ(downloads_->GetCount(), 1u);
    EXPECT_EQ(item->GetState(), 5);
    EXPECT_EQ(library_->GetCount(), 1u);  // no list was made
    EXPECT_EQ(signals.log, (std::vector<Emitted>{{"state", 0, 5}}));
}

TEST_F(Bridge, FinishedDownloadAlreadyInFavouritesLeavesOneEntry) {
    MediaList* favourites = AddList(L"我的最爱", L"default.m3u", kUserList);
    // This entry is made from the path alone, without the download's URL, so the two can only be
    // matched by path.
    favourites->AppendPath(L"/m/a.mp3");
    AddDownload(downloads_, L"http://h/a.mp3", L"/m/a.mp3");
    OnOtherThread([&] { downloads_->OnDownloadState("http://h/a.mp3", 5); });
    // The download leaves its list even though the favourites gain nothing, because repeats are
    // switched off in SetUp.
    EXPECT_EQ(downloads_->GetCount(), 0u);
    EXPECT_EQ(favourites->GetCount(), 1u);
}

}  // namespace
