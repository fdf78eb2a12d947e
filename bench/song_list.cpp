// The song list view on Qt's offscreen platform: SetList of a 100,000-entry
// list, painting a page of 30 rows, and 10,000 appends to the shown list
// (each one a list event the view follows), and removing the duplicates of
// a shown 100,000-entry list of which half are duplicates (one event per
// removal), and adding a folder of 5,000 media files to the shown list.
// Targets: 20 ms, 5 ms, 0.3 s, 1 s, 0.5 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "core/media_paths.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "ui/songlist/list_commands.h"
#include "ui/songlist/media_list_view.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// The window is destroyed in this destructor, not left to the base class: while it runs, messages
// still reach the WindowProc below, which is no longer so once the base destructor has begun.
class Host : public WindowImpl {
public:
    ~Host() override { DestroyWindow(); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        // A notification goes back to the control that sent it, as OCM_NOTIFY, so the view
        // attached to that control can answer it. The answer is returned as the host's own.
        if (msg == WM_NOTIFY) return platform::SendMessage(reinterpret_cast<NMHDR*>(lparam)->hwndFrom, OCM_NOTIFY, wparam, lparam);
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Members are destroyed in reverse order, so the view goes before the host whose child window it
// is attached to.
struct Bench {
    Host host;
    HWND control = nullptr;
    MediaListView view;
    ComPtr<IMediaLibrary> library;

    Bench(int rows_high) {
        GetMediaLibrary(library.put());
        ComPtr<Skin::ISkinMgr> skins;
        Skin::GetSkinMgr(skins.put());
        skins->LoadTheme(ORVO_DEFAULT_THEME);
        platform::SetResourceFolder(ORVO_PROGRAM_DIR);
        RECT place{0, 0, 600, 300};
        host.Create(L"bench.songlist.host", nullptr, L"host", 0, 0, &place);
        control = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 300, host.hwnd(),
                                 reinterpret_cast<void*>(52), nullptr, nullptr);
        MediaListView::InsertColumns(control);
        view.Attach(control);
        ShowWindow(host.hwnd(), SW_SHOW);
        // Exactly rows_high rows below the header.
        QTableView* table = Table();
        // The viewport begins below the header, so its y position is the header's height, read
        // once the window is shown. With a header of 20 pixels, say, 30 rows of 18 need 20 + 540 =
        // 560. The control is resized as well as the host, because Host has no code that lays out
        // its child.
        const int header = table->viewport()->pos().y();
        SetWindowPos(host.hwnd(), nullptr, 0, 0, 600, header + rows_high * 18, SWP_NOMOVE | SWP_NOZORDER);
        MoveWindow(control, 0, 0, 600, header + rows_high * 18, TRUE);
    }
    // The view lets go of its list while the control and the library still exist; the members are
    // destroyed after this body.
    ~Bench() { view.SetList(nullptr); }
    // Null when the control's widget is not a QTableView; the callers use the result unchecked, so
    // the control must be a list view.
    QTableView* Table() const { return qobject_cast<QTableView*>(WidgetOfWindow(control)); }
};

// Makes n entries with distinct paths and marks the list as loaded after the last one. With n = 0
// the result is an empty list already marked loaded, which the benchmarks below fill themselves.
ComPtr<IMediaList> MakeList(int n) {
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    for (int i = 0; i < n; ++i) {
        ComPtr<IMedia> item;
        CreateMedia(item.put());
        item->SetProperty(L"path", (L"/music/歌曲" + std::to_wstring(i) + L".mp3").c_str());
        item->SetProperty(L"artist", L"歌手");
        item->SetProperty(L"duration", L"245");
        list->Append(item.get());
    }
    list->MarkLoaded();
    return list;
}

void BM_SetListOf100000(benchmark::State& state) {
    Bench bench(30);
    ComPtr<IMediaList> big = MakeList(100000), small = MakeList(10);
    bench.library->AddList(big.get());
    for (auto _ : state) {
        bench.view.SetList(big.get());
        state.PauseTiming();
        // Going back to the small list makes the next timed call a real change of list. The events
        // this leaves are handled while the clock is stopped, so they do not count towards the
        // next pass.
        bench.view.SetList(small.get());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    bench.library->RemoveList(big.get());
}
BENCHMARK(BM_SetListOf100000)->Unit(benchmark::kMillisecond);

void BM_PaintAPageOf30Rows(benchmark::State& state) {
    Bench bench(30);
    // 200 entries are more than the 30 visible rows, so the page is full.
    ComPtr<IMediaList> list = MakeList(200);
    bench.view.SetList(list.get());
    QWidget* viewport = bench.Table()->viewport();
    // Rendered into an image: every iteration paints the whole page.
    QImage page(viewport->size(), QImage::Format_RGB32);
    for (auto _ : state) viewport->render(&page);
}
BENCHMARK(BM_PaintAPageOf30Rows)->Unit(benchmark::kMillisecond);

void BM_TenThousandAppendsToTheShownList(benchmark::State& state) {
    Bench bench(30);
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from a new, empty list, so the appends always run from 0 to 10,000
        // entries and never onto those of the pass before.
        ComPtr<IMediaList> list = MakeList(0);
        bench.library->AddList(list.get());
        bench.view.SetList(list.get());
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) list->AppendPath((L"/music/新" + std::to_wstring(i) + L".mp3").c_str());
        // Work that the appends left in the event queue belongs to their cost, so it is handled
        // before the clock stops.
        QApplication::processEvents();
        state.PauseTiming();
        bench.view.SetList(nullptr);
        // Without this the library would hold one more list of 10,000 entries after each pass.
        bench.library->RemoveList(list.get());
        state.ResumeTiming();
    }
}
// The count is fixed, so the library does not repeat the costly passes to find one of its own.
BENCHMARK(BM_TenThousandAppendsToTheShownList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveDuplicatesOf100000WhileShown(benchmark::State& state) {
    Bench bench(30);
    for (auto _ : state) {
        state.PauseTiming();
        // Entries i and i + 50,000 share a path: the second half goes.
        ComPtr<IMediaList> list = MakeList(0);
        for (int i = 0; i < 100000; ++i) {
            ComPtr<IMedia> item;
            CreateMedia(item.put());
            item->SetProperty(L"path", (L"/music/歌曲" + std::to_wstring(i % 50000) + L".mp3").c_str());
            list->Append(item.get());
        }
        bench.library->AddList(list.get());
        bench.view.SetList(list.get());
        // Events from showing the full list are handled now, so that the timed part holds the
        // removal and what follows from it.
        QApplication::processEvents();
        state.ResumeTiming();
        RemoveDuplicateItems(list.get());
        QApplication::processEvents();
        state.PauseTiming();
        // A wrong count marks the run as failed, so a removal that did too little or too much is
        // not reported as a time.
        if (list->GetCount() != 50000) state.SkipWithError("wrong count left");
        bench.view.SetList(nullptr);
        bench.library->RemoveList(list.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveDuplicatesOf100000WhileShown)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AddFolderOf5000FilesToTheShownList(benchmark::State& state) {
    Bench bench(30);
    // 5,000 media files in the folder and its subfolders, with others among them.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvo-bench-add-folder";
    // Files left by a run that was broken off could change the number found and fail the check for
    // 5,000.
    std::filesystem::remove_all(folder);
    for (int sub = 0; sub < 10; ++sub) {
        const std::filesystem::path dir = folder / ("专辑" + std::to_string(sub));
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 500; ++i) {
            std::ofstream(dir / ("歌曲" + std::to_string(i) + ".mp3")) << "x";
            // Every tenth step adds a picture: 50 in each of the 10 folders, 500 in all. The count
            // check below holds only if the scan passes over them.
            if (i % 10 == 0) std::ofstream(dir / ("封面" + std::to_string(i) + ".jpg")) << "x";
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        ComPtr<IMediaList> list = MakeList(0);
        bench.library->AddList(list.get());
        bench.view.SetList(list.get());
        QApplication::processEvents();
        state.ResumeTiming();
        // The scan of the disk and the appends are timed together, as one adding of a folder.
        for (const std::wstring& path : ScanMediaFolder(folder.wstring(), 2)) list->AppendPath(path.c_str());
        QApplication::processEvents();
        state.PauseTiming();
        if (list->GetCount() != 5000) state.SkipWithError("wrong count added");
        bench.view.SetList(nullptr);
        bench.library->RemoveList(list.get());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AddFolderOf5000FilesToTheShownList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform when it is constructed, so the variable must be set before
    // that. A platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnableWidgetWindows();
    // This reference is held until main ends. When the last one goes, FinalRelease has the
    // accessor forget the object, and the settings made below would go with it.
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // Save leaves out keys that contain "run.", so this folder is not written to a settings file.
    config->SetString(L"run.data", L"/tmp");
    // Repeats allowed: the duplicate check would be what is measured.
    config->SetInt(L"ml.allow-repeat", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
