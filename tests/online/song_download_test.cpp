// A song's download as the song list and orvo-dl start it, against the fake
// song server on 127.0.0.1 through a real download manager: the free name in
// the music folder, the download lists' entries and the file that arrives.
#include "online/song_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/filesystem.h"
#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_list.h"
#include "tests/online/download_recorder.h"
#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::Exists;
using orvo_test::FakeServerProcess;
using orvo_test::Pattern;
using orvo_test::Recorder;

namespace {

// Gives a test its own folder, fake server and download manager, plus the media library and
// config. The tests tick the manager themselves through the recorder, so they decide how long a
// download is followed.
class SongDownload : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The running test's name is part of the folder name, so files left by one test cannot
        // take names in another.
        folder_ = orvo_test::TempDir("song_download_" + name);
        save_ = folder_ + "/save";
        music_ = save_ + "/music/";
        server_ =
            std::make_unique<FakeServerProcess>("songs.py", std::vector<std::string>{folder_ + "/requests.jsonl"});
        // The port becomes part of the addresses built below, so the server must be up first. A
        // failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(server_->port(), 0);
        base_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        manager_ = std::make_unique<FileDownloader>(DownloadService{base_ + "script", base_, "127.0.0.1"});
        recorder_ = std::make_unique<Recorder>(manager_.get());
        ASSERT_EQ(GetConfig(config_.put()), S_OK);
        config_->SetString(L"run.data", netbase::Utf8ToWide(folder_).c_str());
        config_->SetInt(L"ml.allow-repeat", 0);
        ASSERT_EQ(GetMediaLibrary(library_.put()), S_OK);
    }
    void TearDown() override {
        // The manager goes while the recorder attached to it still exists. Left to the members'
        // own destruction, the order would be the reverse, as the recorder is declared after the
        // manager.
        manager_.reset();
        recorder_.reset();
        // The library pointer is null if SetUp stopped early. Taking index 0 again and again works
        // because a removal moves the next list to the front; a rising index would skip lists.
        while (library_ && library_->GetCount() > 0) {
            ComPtr<IMediaList> list;
            library_->GetList(0, list.put());
            library_->RemoveList(list.get());
        }
    }
    // Name, file and type are set before the list joins the library. Tests keep the returned
    // pointer to see what a download adds to the list.
    ComPtr<IMediaList> AddList(const wchar_t* name, const wchar_t* file, int type) {
        ComPtr<IMediaList> list;
        EXPECT_EQ(CreateMediaList(list.put()), S_OK);
        list->SetName(name);
        list->SetFileName(file);
        list->SetType(type);
        library_->AddList(list.get());
        return list;
    }
    ComPtr<IMedia> Song(const std::string& url, const std::wstring& title) {
        ComPtr<IMedia> song;
        EXPECT_EQ(CreateMedia(song.put()), S_OK);
        song->SetProperty(L"url", netbase::Utf8ToWide(url).c_str());
        song->SetProperty(L"artist", L"周杰伦");
        song->SetProperty(L"album", L"叶惠美");
        song->SetProperty(L"title", title.c_str());
        // Set so that a copied value would show: the entry expected in the download lists ends
        // with an empty lrcfile.
        song->SetProperty(L"lrcfile", L"/lrc/song.lrc");
        return song;
    }
    // Passes the save folder itself; the resulting file lies in its "music" subfolder, which the
    // tests spell out as music_.
    SongDownloadStart Start(IMedia* song, IMediaLibrary* library) {
        return StartSongDownload(manager_.get(), netbase::Utf8ToWide(save_), song, library);
    }
    // Each item of `list` as "path|url|artist|album|title|ready|lrcfile".
    static std::vector<std::wstring> Entries(IMediaList* list) {
        std::vector<std::wstring> out;
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            ComPtr<IMedia> item;
            list->GetItem(static_cast<int>(i), item.put());
            out.push_back(std::wstring(item->GetPath()) + L"|" + item->GetUrl() + L"|" + item->GetArtist() + L"|" +
                          item->GetAlbum() + L"|" + item->GetTitle() + L"|" + (item->IsReady() ? L"ready" : L"") +
                          L"|" + item->GetLrcFile());
        }
        return out;
    }

    std::string folder_;
    std::string save_;
    std::string music_;
    std::string base_;
    std::unique_ptr<FakeServerProcess> server_;
    std::unique_ptr<FileDownloader> manager_;
    std::unique_ptr<Recorder> recorder_;
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
};

TEST_F(SongDownload, ATakenNameGivesTheNextFreeOneAndEveryDownloadListGetsTheEntry) {
    ComPtr<IMediaList> favourites = AddList(L"我的最爱", L"default.m3u", kUserList);
    ComPtr<IMediaList> downloads = AddList(L"下载管理", L"download.m3u", kDownloadList);
    // Two lists share the type kDownloadList and the favourites have another, so the test shows
    // that type decides who gets the entry and that the search does not stop at the first match.
    ComPtr<IMediaList> second = AddList(L"下载管理", L"download2.m3u", kDownloadList);
    // A song already there and an unfinished download's part take two names.
    netbase::CreateFolderPath(music_);
    std::ofstream(music_ + "晴天.mp3") << "kept";
    std::ofstream(music_ + "晴天-1.mp3.zv") << "part";

    const std::string url = base_ + "size=3000/qingtian.mp3";
    ComPtr<IMedia> song = Song(url, L"晴天");
    const SongDownloadStart start = Start(song.get(), library_.get());
    EXPECT_EQ(start.url, url);
    // 晴天.mp3 is taken by a file and 晴天-1.mp3 by its ".zv" part alone, so the number reaches 2. The
    // name comes from the song's title, not from the qingtian.mp3 in the address.
    EXPECT_EQ(start.file, music_ + "晴天-2.mp3");
    EXPECT_TRUE(start.accepted);
    // The lists not loaded yet are loaded first (nothing on disk here).
    EXPECT_TRUE(downloads->IsLoaded());
    const std::wstring entry =
        netbase::Utf8ToWide(start.file) + L"|" + netbase::Utf8ToWide(url) + L"|周杰伦|叶惠美|晴天|ready|";
    // Compared before the test first ticks the manager: the entry, already marked ready, is added
    // when the download starts and not when the file arrives.
    EXPECT_EQ(Entries(downloads.get()), std::vector<std::wstring>{entry});
    EXPECT_EQ(Entries(second.get()), std::vector<std::wstring>{entry});
    EXPECT_EQ(favourites->GetCount(), 0u);

    ASSERT_TRUE(recorder_->TickUntilState(manager_.get(), url, kDownloadDone));
    // Comparing the bytes, and the "kept" file below, shows that the data went to the new name and
    // did not overwrite the song already there.
    EXPECT_EQ(orvo_test::ReadFileBytes(start.file), Pattern(0, 3000));
    EXPECT_EQ(orvo_test::ReadFileBytes(music_ + "晴天.mp3"), "kept");
    EXPECT_FALSE(Exists(start.file + ".zv"));
}

TEST_F(SongDownload, RefusedOrUrlLessSongsAddNothing) {
    ComPtr<IMediaList> downloads = AddList(L"下载管理", L"download.m3u", kDownloadList);
    // A large answer sent in slow, small pieces keeps this download unfinished while the same
    // address is started again below.
    const std::string url = base_ + "size=400000/piece=1000/trickle=20/slow.mp3";
    // The temporary song lives until the end of the full expression, so the raw pointer stays
    // valid for the whole call to Start.
    ASSERT_TRUE(Start(Song(url, L"慢").get(), library_.get()).accepted);
    ASSERT_EQ(downloads->GetCount(), 1u);

    // The manager knows the URL: refused, under the next free name.
    const SongDownloadStart again = Start(Song(url, L"慢").get(), library_.get());
    EXPECT_FALSE(again.accepted);
    EXPECT_EQ(again.file, music_ + "慢-1.mp3");
    // No URL: nothing is tried.
    const SongDownloadStart url_less = Start(Song("", L"无").get(), library_.get());
    EXPECT_EQ(url_less.url, "");
    EXPECT_EQ(url_less.file, "");
    EXPECT_FALSE(url_less.accepted);
    EXPECT_FALSE(Exists(music_ + "无"));
    // A null song may be passed and is turned down like one without an address.
    EXPECT_FALSE(Start(nullptr, library_.get()).accepted);
    // Still the one entry from the first start: the repeated address, the empty address and the
    // null song have added nothing.
    EXPECT_EQ(downloads->GetCount(), 1u);

    // Without a library the download starts and no list hears of it.
    const std::string other = base_ + "size=2000/other.mp3";
    // The library is optional: a null one skips the lists, but the file name is chosen and the
    // download accepted as usual.
    const SongDownloadStart listless = Start(Song(other, L"别的").get(), nullptr);
    EXPECT_TRUE(listless.accepted);
    EXPECT_EQ(listless.file, music_ + "别的.mp3");
    EXPECT_EQ(downloads->GetCount(), 1u);
    ASSERT_TRUE(recorder_->TickUntilState(manager_.get(), other, kDownloadDone));
    EXPECT_EQ(orvo_test::ReadFileBytes(listless.file), Pattern(0, 2000));
}

}  // namespace
