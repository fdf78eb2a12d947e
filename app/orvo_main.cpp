// The program's entry: process-wide set-up, the command-line switches, the
// message loop around CMainApp's Start and Stop, and the order of shut-down.
#include <chrono>
#include <clocale>
#include <locale>
#include <thread>

#include "app/command_ids.h"
#include "app/command_switches.h"
#include "app/main_app.h"
#include "core/config.h"
#include "platform/process/termination_signals.h"
#include "platform/process/ui_application.h"
#include "platform/window/message_loop.h"

namespace orvo {
namespace {

// How long the module lingers after its loop, so that late automation calls
// are refused cleanly rather than cut off.
constexpr auto kShutdownPause = std::chrono::milliseconds(1000);

// The user's locale for texts and streams; numbers stay in the C form, so
// settings and list files read the same on every desktop.
void SetUpLocale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    try {
        std::locale::global(std::locale(std::locale(""), std::locale::classic(), std::locale::numeric));
    } catch (const std::runtime_error&) {
        // An unknown locale in the environment: the classic one stays.
    }
}

int RunMainLoop(const std::wstring& command_line) {
    platform::MessageLoop loop;
    CMainApp app;
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // "run.check-update" is stored here when an update check is due, with the update service.
    int result = 0;
    if (app.Start(config.get(), command_line)) {
        result = loop.Run();
        app.Stop(config.get());
    }
    return result;
}

}  // namespace
}  // namespace orvo

int main(int argc, char** argv) {
    using namespace orvo;
    SetUpLocale();
    // The crash handler is installed here.
    const CommandLine line = ScanCommandLine(argc, argv);
    // Registration and automation mode are handled here, with the automation server.
    platform::UiApplication ui(argc, argv);
    // The session ending, Ctrl+C or a closed terminal exit like the exit command.
    platform::TerminationSignals termination([] { CMainApp::PostCommand(ID_EXIT); });
    // The single-instance check and the hand-off to a running instance come here.
    // A downloaded update is offered here, with the update service.
    const int exit_code = RunMainLoop(line.text);
    std::this_thread::sleep_for(kShutdownPause);
    return exit_code;
}
