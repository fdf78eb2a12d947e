// The file-properties dialog on Qt's offscreen platform over a list of 1,000
// rows, each a real MP3 file made by the media fixture: opening the dialog on
// a row until its first paint, and one 下一首 step (refilling every field
// from the next file's tags and format). Targets: 50 ms, and 2 ms a step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/media_info_dlg.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

constexpr int kRows = 1000;

// The folders of links made for the lists, removed at the end.
std::vector<std::string>& Folders() {
    static std::vector<std::string> folders;
    return folders;
}

class Owner : public WindowImpl {
public:
    ~Owner() override { DestroyWindow(); }
};

ComPtr<IMediaList> MakeList() {
    static ComPtr<IMediaLibrary> library = [] {
        ComPtr<IMediaLibrary> made;
        GetMediaLibrary(made.put());
        return made;
    }();
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    const std::string files[] = {orvo_test::MediaPath("l3_id3v1.mp3"), orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"),
                                 orvo_test::MediaPath("l3_cbr64_44k_mono.mp3")};
    // A thousand names, each a link to one of the three files: a list keeps
    // one entry per path.
    char folder[] = "/tmp/bench-properties-XXXXXX";
    if (!mkdtemp(folder)) return list;
    Folders().push_back(folder);
    for (int i = 0; i < kRows; ++i) {
        const std::string path = std::string(folder) + "/" + std::to_string(i) + ".mp3";
        if (symlink(files[i % 3].c_str(), path.c_str()) != 0) continue;
        ComPtr<IMedia> item;
        CreateMedia(item.put());
        item->SetProperty(L"path", netbase::Utf8ToWide(path).c_str());
        item->SetProperty(L"title", (L"歌曲" + std::to_wstring(i)).c_str());
        list->Append(item.get());
    }
    library->AddList(list.get());
    return list;
}

struct Bench {
    Owner owner;
    ComPtr<IMediaList> list = MakeList();
    Bench() {
        RECT place{0, 0, 600, 400};
        owner.Create(L"bench.properties.owner", nullptr, L"owner", 0, 0, &place);
        ShowWindow(owner.hwnd(), SW_SHOW);
    }
};

void BM_OpenToFirstPaint(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        CMediaInfoDlg dialog;
        dialog.Create(bench.owner.hwnd());
        dialog.SetItem(bench.list.get(), 500);
        QWidget* widget = WidgetOfWindow(dialog.hwnd());
        benchmark::DoNotOptimize(widget->grab().toImage());
        dialog.DestroyWindow();
    }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_NextStep(benchmark::State& state) {
    Bench bench;
    CMediaInfoDlg dialog;
    dialog.Create(bench.owner.hwnd());
    dialog.SetItem(bench.list.get(), 0);
    const HWND next = dialog.GetDlgItem(CMediaInfoDlg::kNext);
    for (auto _ : state) {
        if (dialog.index() + 1 >= kRows) {
            state.PauseTiming();
            dialog.SetItem(bench.list.get(), 0);
            state.ResumeTiming();
        }
        // As a click on 下一首 reaches the dialog.
        SendMessage(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(CMediaInfoDlg::kNext, BN_CLICKED),
                    reinterpret_cast<LPARAM>(next));
    }
    state.counters["rows"] = static_cast<double>(bench.list->GetCount());
    dialog.DestroyWindow();
}
BENCHMARK(BM_NextStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EnableWidgetWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    for (const std::string& folder : Folders()) std::filesystem::remove_all(folder, error);
    return 0;
}
