// The program's entry: process-wide set-up, the command-line switches, the
// message loop around CMainApp's Start and Stop, and the order of shut-down.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <thread>

#include "app/application_class.h"
#include "app/command_switches.h"
#include "app/crash_callback.h"
#include "app/exit_deadline.h"
#include "app/main_app.h"
#include "core/config.h"
#include "online/auto_update.h"
#include "platform/com/module.h"
#include "platform/crash/crash_handler.h"
#include "platform/instance/hand_off.h"
#include "platform/instance/instance_lock.h"
#include "platform/msgbox/message_box.h"
#include "platform/process/termination_signals.h"
#include "platform/process/ui_application.h"
#include "platform/shell/spawn.h"
#include "platform/shell/special_folders.h"
#include "platform/window/message_loop.h"
#include "platform/window/message_queue.h"
#include "ui/commands/command_ids.h"

namespace orvo {
namespace {

// How long the module lingers after its loop, so that late automation calls
// are refused cleanly rather than cut off.
constexpr auto kShutdownPause = std::chrono::milliseconds(1000);
// How long the automation server stays without locks and calls before it ends.
constexpr uint32_t kServerIdleMs = 5000;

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

// A second start hands its command line to the running instance, whose full
// window (or, without one, the controller) takes it, and asks it to show the
// full window. Exit status 0 when the instance took it or has no window to
// take it; 1, with a word on stderr, when the hand-off failed.
int HandOver(const std::string& instance_folder, const std::wstring& command_line) {
    platform::HandOffClient client;
    if (!client.Connect(instance_folder)) {
        std::fprintf(stderr, "orvo: the running instance does not answer; the command line was not handed over\n");
        return 1;
    }
    const platform::HandOffReply reply = client.SendCopyData(1, command_line);
    using Status = platform::HandOffReply::Status;
    if (reply.status != Status::kDone && reply.status != Status::kNoWindow) {
        std::fprintf(stderr, "orvo: the running instance did not take the command line (%s)\n",
                     reply.status == Status::kTooLarge  ? "too long"
                     : reply.status == Status::kTimedOut ? "no answer in time"
                                                         : "refused");
        return 1;
    }
    client.SendCommand(ID_FULL_MODE);
    return 0;
}

// A package an earlier run downloaded: on yes the user's own updater takes
// over and the program ends here; otherwise the start goes on.
void OfferPendingUpdate() {
    PendingUpdateHost host;
    host.program = platform::ModulePath();
    host.ask = [](const std::wstring& text, const std::wstring& caption) {
        return platform::MessageBox(nullptr, text.c_str(), caption.c_str(),
                                    platform::MB_YESNO | platform::MB_ICONINFORMATION) == platform::IDYES;
    };
    host.start = [](const std::vector<std::string>& argv) { return platform::SpawnDetached(argv); };
    // The folder that holds the package, in the file manager.
    host.show = [](const std::string& path) { platform::ShellOpen(path.substr(0, path.rfind('/'))); };
    host.exit = [] { std::_Exit(0); };
    RunPendingUpdate(platform::ModuleFolder(), host);
}

// instance_folder: where to listen for second starts; empty for no hand-off.
int RunMainLoop(const std::wstring& command_line, const std::string& instance_folder) {
    platform::MessageLoop loop;
    CMainApp app;
    ComPtr<IConfig> config;
    GetConfig(config.put());
    if (ShouldCheckUpdate(platform::ModuleFolder(), static_cast<uint64_t>(std::time(nullptr))))
        config->SetInt(L"run.check-update", 1);
    int result = 0;
    if (app.Start(config.get(), command_line)) {
        // Second starts are taken only once the controller can handle them.
        platform::HandOffServer hand_off;
        if (!instance_folder.empty() &&
            hand_off.Start(instance_folder, {L"orvo.Control", kControllerClass, kControllerClass})) {
            platform::CrashHandler::CloseOnCrash(hand_off.fd());
            platform::CrashHandler::UnlinkOnCrash(instance_folder + "/instance.sock");
        }
        result = loop.Run();
        hand_off.Stop();
        app.Stop(config.get());
        // The run's changes are lost: the session that started it hears of it.
        if (app.save_failed() && result == 0) result = 1;
    }
    return result;
}

// "-RegServer" and "-UnregServer": the automation class's activation file;
// exit status 0 or 1.
int Register(CommandSwitch command_switch) {
    const auto automation_class = CApplication::Class();
    if (command_switch == CommandSwitch::kRegServer)
        return platform::RegisterAutomationClass(automation_class, platform::ModulePath(), "-Automation") ? 0 : 1;
    return platform::UnregisterAutomationClass(automation_class) ? 0 : 1;
}

// Removes the crash handler when main returns, after the instance lock closed.
struct CrashHandlerScope {
    ~CrashHandlerScope() { platform::CrashHandler::Uninstall(); }
};

}  // namespace
}  // namespace orvo

int main(int argc, char** argv) {
    using namespace orvo;
    // A session that ends while the program starts still ends it in order.
    platform::TerminationSignals termination;
    SetUpLocale();
    if (argc == 4 && std::string(argv[1]) == kCrashHelperSwitch) {
        platform::UiApplication ui(argc, argv);
        return OnMinidumpWritten(".", argv[2], std::string(argv[3]) == "1") ? 0 : 1;
    }
    // Dumps go into the current folder; the helper is this program.
    platform::CrashHandler::Install(platform::ModulePath(), kCrashHelperSwitch);
    CrashHandlerScope crash_handler_scope;
    const CommandLine line = ScanCommandLine(argc, argv);
    if (line.command_switch == CommandSwitch::kRegServer || line.command_switch == CommandSwitch::kUnregServer)
        return Register(line.command_switch);
    const bool automation = line.command_switch == CommandSwitch::kAutomation;

    // One instance per user, outside automation mode. Only a live holder of
    // the lock makes this a second start; a lock that cannot be taken at all
    // runs this start as the first instance, without hand-off, rather than
    // exiting with nothing shown.
    std::string instance_folder;
    platform::InstanceLock instance;
    if (!automation) {
        instance_folder = platform::InstanceFolder();
        switch (instance.Acquire(instance_folder)) {
        case platform::InstanceLock::Result::kSecond:
            return HandOver(instance_folder, line.text);
        case platform::InstanceLock::Result::kNoLock: instance_folder.clear(); break;
        case platform::InstanceLock::Result::kFirst: platform::CrashHandler::CloseOnCrash(instance.fd()); break;
        }
    }

    platform::UiApplication ui(argc, argv);
    // The session ending, Ctrl+C or a closed terminal exit like the exit
    // command; without a controller (automation mode) they end the loop. With
    // the controller they end the process in time even when the UI thread
    // is too busy to take them.
    if (!automation) {
        CMainApp::WatchSignalDeadline();
        termination.AlsoInHandler(ArmExitWatch);
    }
    termination.Deliver([] {
        ISyncPlayer* player = nullptr;
        if (SUCCEEDED(GetSyncPlayer(&player)) && player)
            CMainApp::ExitOnSignal();
        else
            platform::PostQuitMessage(0);
    });

    // The automation class is served in both modes; every call counts as
    // activity. Automation mode is nothing without it.
    platform::AutomationServer automation_server;
    const bool served = automation_server.Start(CApplication::Class(), [] { platform::ComModule::NoteActivity(); });
    if (automation && !served) return 1;
    platform::ServerMonitor monitor;
    const platform::DWORD ui_thread = platform::GetCurrentThreadId();
    monitor.Start(kServerIdleMs, [ui_thread] { platform::PostThreadMessage(ui_thread, platform::WM_QUIT, 0, 0); });

    OfferPendingUpdate();
    int exit_code = 0;
    if (automation) {
        platform::MessageLoop loop;
        exit_code = loop.Run();
    } else {
        exit_code = RunMainLoop(line.text, instance_folder);
    }
    automation_server.Stop();
    std::this_thread::sleep_for(kShutdownPause);
    monitor.Stop();
    return exit_code;
}
