// The play-list and library window on Qt's offscreen platform: opening it
// over a library of 200 lists whose current list holds 10,000 entries, and
// taking over 20 lists of the day of 200 songs each (the hand-over on the
// UI thread: library, tree, settings). Targets: 100 ms and 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <ctime>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/web_lists.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/message_queue.h"
#include "skin/skin_mgr.h"
#include "ui/medialist/frame_media_list.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// Both benchmarks fetch the library through GetMediaLibrary and run ClearLibrary before and after,
// so neither is timed with the other's lists in it. MakeList supplies the lists for the opening
// benchmark, while the hand-over benchmark converts a web group into media lists and sends them to
// an open window. main sets up the Qt platform, settings and skin first, because the windows are
// created inside the benchmarks.
ComPtr<IMediaList> MakeList(int type, const std::wstring& name, int n) {
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    list->SetType(type);
    list->SetName(name.c_str());
    for (int i = 0; i < n; ++i) {
        ComPtr<IMedia> item;
        CreateMedia(item.put());
        item->SetProperty(L"path", (L"/music/歌曲" + std::to_wstring(i) + L".mp3").c_str());
        list->Append(item.get());
    }
    list->MarkLoaded();
    return list;
}

void ClearLibrary(IMediaLibrary* library) {
    library->SetCurrentIndex(-1);
    // The first list is taken each time, so the loop ends only because RemoveList lowers the
    // count.
    while (library->GetCount() > 0) {
        ComPtr<IMediaList> list;
        library->GetList(0, list.put());
        library->RemoveList(list.get());
    }
}

void BM_OpenWith200ListsAnd10000CurrentEntries(benchmark::State& state) {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    ClearLibrary(library.get());
    ComPtr<IMediaList> current = MakeList(kUserList, L"当前", 10000);
    library->AddList(current.get());
    // Starts at 1 because the current list is already in: 1 + 199 makes 200. Odd numbers give 100
    // empty user lists, even ones 99 empty web lists.
    for (int i = 1; i < 200; ++i) library->AddList(MakeList(i % 2 ? kUserList : kWebList, L"表" + std::to_wstring(i), 0).get());
    library->SetCurrentList(current.get());
    for (auto _ : state) {
        FrameMediaList frame;
        frame.CreateLibraryWindow(nullptr);
        // Events left pending by the creation are handled on the clock, as part of opening.
        QApplication::processEvents();
        state.PauseTiming();
        frame.DestroyWindow();
        state.ResumeTiming();
    }
    ClearLibrary(library.get());
}
BENCHMARK(BM_OpenWith200ListsAnd10000CurrentEntries)->Unit(benchmark::kMillisecond);

void BM_TakeOver20ListsOf200Songs(benchmark::State& state) {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    ClearLibrary(library.get());
    web::RSSGroup group;
    for (int i = 0; i < 200; ++i)
        group.songs.push_back({L"m/" + std::to_wstring(i) + L".mp3", L"歌" + std::to_wstring(i), L"手", L"专辑"});
    FrameMediaList frame;
    frame.CreateLibraryWindow(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // Made as the client's thread makes them, then handed over.
        auto* lists = new IMediaList*[21];
        for (int i = 0; i < 20; ++i) {
            group.title = L"榜" + std::to_wstring(i) + L"歌曲";
            // Detach keeps the reference alive past the temporary ComPtr. The lists and the array
            // go with the message; nothing here releases them.
            lists[i] = online::WebListToMediaList(group, std::wstring()).Detach();
        }
        // The null in slot 20 ends the array, as the message carries no count.
        lists[20] = nullptr;
        state.ResumeTiming();
        // Sent rather than posted, so the handling falls inside the timed stretch.
        SendMessage(frame.hwnd(), WM_WEB_LISTS, reinterpret_cast<WPARAM>(lists), 0);
    }
    // The window goes first, so the library is not emptied under an open view.
    frame.DestroyWindow();
    ClearLibrary(library.get());
}
BENCHMARK(BM_TakeOver20ListsOf200Songs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A value already in
    // the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnableWidgetWindows();
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // The process id gives each run its own data path.
    config->SetString(L"run.data", (L"/tmp/orvo-bench-libwin-" + std::to_wstring(::getpid())).c_str());
    // Lists of the day are never asked for here.
    config->SetString(L"ml.query-rss-time", std::to_wstring(std::time(nullptr)).c_str());
    ComPtr<Skin::ISkinMgr> skins;
    Skin::GetSkinMgr(skins.put());
    skins->LoadTheme(ORVO_DEFAULT_THEME);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
