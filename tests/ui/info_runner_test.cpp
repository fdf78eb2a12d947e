// The song list's background tag reader with the real idle-task host driven
// by its window timer, the real media library and media files made by the
// fixture, and a real player service for the item that is still opening.
#include "ui/songlist/info_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/player_service.h"
#include "tests/core/play_recorder.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"

using namespace orvo;
using namespace orvo::ui;
using namespace std::chrono_literals;

namespace {

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

ComPtr<IMedia> Item(const std::wstring& path, const std::wstring& url = L"") {
    ComPtr<IMedia> item;
    CreateMedia(item.put());
    item->SetProperty(L"path", path.c_str());
    if (!url.empty()) item->SetProperty(L"url", url.c_str());
    return item;
}

std::wstring Media(const char* name) { return netbase::Utf8ToWide(orvo_test::MediaPath(name)); }

// The controller window's part: timer 1 of a window drives the host.
struct HostWindow {
    HostWindow()
        : window([this](platform::UINT msg, platform::WPARAM w, platform::LPARAM) -> platform::LRESULT {
              if (msg == platform::WM_TIMER && w == IdleHost::kTimerId) host.RunNext(0);
              return 0;
          }) {
        hwnd = window.CreateMessageOnly();
    }
    platform::HWND hwnd = nullptr;
    IdleHost host{hwnd};
    orvo_test::FnWindow window;
};

bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// A user list of the library holding `items`.
struct LibraryList {
    explicit LibraryList(const std::vector<ComPtr<IMedia>>& items) {
        CreateMediaList(list.put());
        for (const auto& item : items) list->Append(item.get());
        Library()->AddList(list.get());
    }
    ~LibraryList() { Library()->RemoveList(list.get()); }
    ComPtr<IMedia> At(int row) {
        ComPtr<IMedia> item;
        list->GetItem(row, item.put());
        return item;
    }
    ComPtr<IMediaList> list;
};

TEST(InfoRunner, QueueTable) {
    struct Case {
        const char* what;
        std::function<void(InfoRunner&)> steps;
        std::deque<int> queue;
    };
    const std::vector<Case> cases = {
        {"back in order", [](InfoRunner& r) { r.Add(3, false); r.Add(1, false); }, {3, 1}},
        {"front", [](InfoRunner& r) { r.Add(3, false); r.Add(1, true); }, {1, 3}},
        {"a queued row once", [](InfoRunner& r) { r.Add(3, false); r.Add(3, true); r.Enqueue(3); }, {3}},
        {"removal renumbers the rows after it",
         [](InfoRunner& r) { for (int row : {2, 5, 7, 1}) r.Add(row, false); r.Remove(5); }, {2, 6, 1}},
        {"removing an unqueued row still renumbers",
         [](InfoRunner& r) { for (int row : {2, 5}) r.Add(row, false); r.Forget(3); }, {2, 4}},
        {"trim", [](InfoRunner& r) { for (int row : {4, 9, 2, 5}) r.Add(row, false); r.Trim(5); }, {4, 2}},
    };
    for (const auto& c : cases) {
        InfoRunner runner;
        c.steps(runner);
        EXPECT_EQ(runner.queue(), c.queue) << c.what;
    }
}

TEST(InfoRunner, ReadsOneRowPerTickOfTheHost) {
    HostWindow owner;
    LibraryList shown({Item(Media("l3_id3v1.mp3")), Item(Media("wma2_44k_stereo.wma")), Item(Media("l3_id3v2.mp3"))});
    InfoRunner runner;
    ASSERT_EQ(runner.slot(), 0);
    runner.Bind(shown.list.get());
    for (int row : {0, 1, 2}) runner.Enqueue(row);
    ASSERT_TRUE(PumpUntil([&] { return shown.At(0)->IsReady(); }));
    EXPECT_FALSE(shown.At(2)->IsReady());  // one row per tick
    ASSERT_TRUE(PumpUntil([&] { return runner.queue().empty(); }));
    EXPECT_EQ(std::wstring(shown.At(0)->GetTitle()), L"Tone 440");
    EXPECT_EQ(std::wstring(shown.At(1)->GetTitle()), L"测试音");
    EXPECT_GT(shown.At(2)->GetDuration(), 0);
}

// A row the list lost while queued must not make the reader read its
// neighbour's successor in its place.
TEST(InfoRunner, ARemovedRowLeavesTheOthersOnTheirItems) {
    HostWindow owner;
    LibraryList shown({Item(Media("l3_id3v1.mp3")), Item(Media("l3_id3v2.mp3")), Item(Media("wma2_44k_stereo.wma"))});
    InfoRunner runner;
    runner.Bind(shown.list.get());
    runner.Enqueue(2);
    shown.list->RemoveAt(1);
    runner.Forget(1);
    ASSERT_TRUE(PumpUntil([&] { return runner.queue().empty(); }));
    EXPECT_TRUE(shown.At(1)->IsReady());
    EXPECT_EQ(std::wstring(shown.At(1)->GetTitle()), L"测试音");
    EXPECT_FALSE(shown.At(0)->IsReady());
}

ComPtr<IMedia> g_playing_item;
ComPtr<IPlayer> g_playing_player;
void Playing(ComPtr<IMedia>* item, ComPtr<IPlayer>* player) {
    *item = g_playing_item;
    *player = g_playing_player;
}

// The playing item cannot be read until the player has opened it: it waits
// at the back while the rows behind it are read, then is read itself.
TEST(InfoRunner, AnItemThePlayerIsStillOpeningWaitsAtTheBack) {
    HostWindow owner;
    const std::wstring playing_path = Media("l3_id3v1.mp3");
    LibraryList shown({Item(playing_path), Item(Media("l3_id3v2.mp3")), Item(L"", L"http://127.0.0.1:9/stream")});
    ASSERT_EQ(CreatePlayer(g_playing_player.put(), "wave_out:null"), S_OK);
    ASSERT_EQ(g_playing_player->Init(), S_OK);
    g_playing_item = shown.At(0);
    detail::SetPlayingQuery(&Playing);

    InfoRunner runner;
    runner.Bind(shown.list.get());
    for (int row : {0, 1, 2}) runner.Enqueue(row);
    ASSERT_TRUE(PumpUntil([&] { return shown.At(1)->IsReady(); }));
    EXPECT_FALSE(shown.At(0)->IsReady());
    // The URL item is never ready either; both keep their places in the queue.
    ASSERT_TRUE(PumpUntil([&] { return runner.queue().size() == 2; }));

    orvo_test::PlayRecorder opened;
    ASSERT_TRUE(opened.Advise(g_playing_player.get()));
    ASSERT_EQ(g_playing_player->Open(playing_path.c_str()), S_OK);
    ASSERT_TRUE(opened.WaitFor("state 10 0"));
    ASSERT_TRUE(PumpUntil([&] { return shown.At(0)->IsReady(); }));
    EXPECT_EQ(std::wstring(shown.At(0)->GetTitle()), L"Tone 440");
    EXPECT_EQ(runner.queue(), std::deque<int>{2});

    opened.Unadvise();
    detail::SetPlayingQuery(nullptr);
    g_playing_item.Reset();
    g_playing_player->Close();
    g_playing_player.Reset();
}

TEST(InfoRunner, LeavesTheHostWhenDeleted) {
    HostWindow owner;
    {
        InfoRunner first;
        EXPECT_EQ(first.slot(), 0);
    }
    InfoRunner second;
    EXPECT_EQ(second.slot(), 0);  // the slot was freed
    owner.host.RunNext(0);
    // Without a host the runner registers nowhere.
}

TEST(InfoRunner, WithoutAHostNothingRegisters) {
    InfoRunner runner;
    EXPECT_EQ(runner.slot(), -1);
}

}  // namespace
