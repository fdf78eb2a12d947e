// The options dialog on Qt's offscreen platform: from nothing to its first
// paint at the general page, and the first show of each page in a dialog
// already open (the page made, filled and painted). Targets: 100 ms and
// 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "online/service_addresses.h"
#include "platform/widgets/widget_windows.h"
#include "ui/options/option_dialog.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// Paints the dialog with every child, as its first show does.
void Paint(const COptionDlg& dialog) {
    QWidget* widget = WidgetOfWindow(dialog.hwnd());
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void BM_OpenToFirstPaintAtTheGeneralPage(benchmark::State& state) {
    for (auto _ : state) {
        auto dialog = std::make_unique<COptionDlg>(0);
        dialog->Create(nullptr);
        Paint(*dialog);
        state.PauseTiming();
        dialog.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstPaintAtTheGeneralPage)->Unit(benchmark::kMillisecond);

void BM_FirstShowOfPage(benchmark::State& state) {
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<COptionDlg>(page == 0 ? 4 : 0);
        dialog->Create(nullptr);
        Paint(*dialog);
        state.ResumeTiming();
        dialog->page_list().SetSelection(page);
        Paint(*dialog);
        state.PauseTiming();
        dialog.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstShowOfPage)->DenseRange(0, COptionDlg::kPageCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // File types are read from a freedesktop environment of our own.
    const std::string home = "/tmp/orvo-bench-options-" + std::to_string(getpid());
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    QApplication app(argc, argv);
    EnableWidgetWindows();
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // The recommended lists ask a port where nobody answers.
    online::OverrideServiceAddress("list-index", "http://127.0.0.1:9/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return 0;
}
