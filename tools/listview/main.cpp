// orvo-listview: the song list view on a real list control over the real
// media library, driven by a script, printing what happens and rendering PNGs.
//
//   orvo-listview [--theme THEME.conf] [--size W,H] [--list TYPE:NAME:FILE]...
//                 [--current L:R] [--device NAME] [--service KEY=VALUE]...
//                 [--save-dir DIR] [--script "CMD; ..."] [--show SECONDS]
//
// The library lives in a temporary data folder and holds the lists in
// argument order (L counts from 0); a list's FILE is loaded when the list is
// first shown and never written. --current L:R makes list L current with
// current index R, without playing. --device (e.g. wave_out:null) adds the
// UI player. --service points the download manager at a local server (it
// is ticked every 200 ms then; see orvo-dl) and --save-dir sets
// main.save-dir. A host window W x H (600,300) holds the view as control
// 52 with the library window's columns, reflects its notifications and
// prints each command it gets as "parent command ID".
// Input, as real Qt events: show L | click R | ctrl-click R | shift-click R |
//   dblclick R (-1: below the rows) | key Return|Delete|shift+Delete|ctrl+a |
//   header-press C | drop PATH[|PATH]... | scroll TOP | resize W H | theme PATH |
//   rclick-row R | rclick-empty | icon R play|addto|download | hover R play|addto|download |
//   view-command ID
// Answers: answer-menu ID (for the next menu; 0, or none queued, dismisses)
// Lists: append L PATH | remove L R | thread-append L PATH | thread-remove L R |
//   set-current L R | error L R 0|1 | dl-add L URL TITLE | dl L R state|size|percent VALUE
// Probes: cell R C | rect R C | rows | columns | selected | pixel X Y | png PATH | wait MS |
//   items L (one "item L R PATH URL TITLE" line per entry) | cursor
// Printed as they happen: "current-list L", "current L R"; with --device also
// "open PATH" and "state NEW OLD"; each menu as "menu view|window", its
// entries ("item POS ID FLAGS TEXT", "sub POS TEXT", "sep POS") and
// "menu-choice ID"; "no menu" when a right click shows none; "show-in-folder
// PATH dbus|xdg-open|none"; "download URL FILE accepted|refused". Output is
// UTF-8, fields separated by a tab (menu entries by spaces, as listed).
// Without --show (and without QT_QPA_PLATFORM) it runs on Qt's offscreen
// platform; in every case it ends after the script.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/download_list_link.h"
#include "online/file_downloader.h"
#include "online/service_addresses.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "tools/listview/song_list_commands.h"
#include "tools/script_commands.h"
#include "ui/commands/controller_messages.h"
#include "ui/player/ui_player.h"
#include "ui/songlist/media_list_view.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;
using namespace tools;

namespace {

// The library window's part: holds the list control, reflects its
// notifications back to it and prints the commands it receives; also the
// controller the UI player reports to.
class Host : public WindowImpl {
public:
    ~Host() override { DestroyWindow(); }
    ToolPlayer player;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        switch (msg) {
        case WM_NOTIFY:
            return platform::SendMessage(reinterpret_cast<NMHDR*>(lparam)->hwndFrom, OCM_NOTIFY, wparam, lparam);
        case WM_COMMAND:
            Out({"parent", "command", Num(LOWORD(wparam))});
            return 0;
        case WM_SIZE:
            if (HWND list = GetDlgItem(hwnd(), 52)) MoveWindow(list, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            return 0;
        default: {
            LRESULT result = 0;
            return player.Forward(msg, wparam, lparam, &result) ? result : WindowImpl::WindowProc(msg, wparam, lparam);
        }
        }
    }
};

class Script : public ScriptSteps {
public:
    Script(Host* host, HWND control, MediaListView* view, MenuAnswers* menus, std::vector<std::string> commands,
           int show_ms)
        : ScriptSteps(std::move(commands), show_ms), host_(host), songs_(host->hwnd(), control, view, menus) {}

private:
    bool Command(const std::string& verb, std::istringstream& in, int* delay) override {
        if (verb == "resize") {
            int w = 0, h = 0;
            if (!(in >> w >> h)) return false;
            SetWindowPos(host_->hwnd(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
            return true;
        }
        return songs_.Run(verb, in, delay);
    }

    Host* host_;
    SongListCommands songs_;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-listview [--theme THEME.conf] [--size W,H] [--list TYPE:NAME:FILE]...\n"
                 "                     [--current L:R] [--device NAME] [--service KEY=VALUE]... [--save-dir DIR]\n"
                 "                     [--script \"CMD; ...\"] [--show SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string theme, device, script, save_dir;
    bool downloads = false;
    int width = 600, height = 300, current_list = -1, current_row = -1;
    std::vector<ListArgument> lists;
    double show_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        const std::string arg = argv[i];
        if (arg == "--theme" && value) {
            theme = argv[++i];
        } else if (arg == "--size" && value) {
            if (std::sscanf(argv[++i], "%d,%d", &width, &height) != 2 || width <= 0 || height <= 0) return Usage();
        } else if (arg == "--list" && value) {
            if (!ParseListArgument(argv[++i], &lists)) return Usage();
        } else if (arg == "--current" && value) {
            if (std::sscanf(argv[++i], "%d:%d", &current_list, &current_row) != 2) return Usage();
        } else if (arg == "--device" && value) {
            device = argv[++i];
        } else if (arg == "--service" && value) {
            if (!online::OverrideServiceAddress(argv[++i])) return Usage();
            downloads = true;
        } else if (arg == "--save-dir" && value) {
            save_dir = argv[++i];
        } else if (arg == "--script" && value) {
            script = argv[++i];
        } else if (arg == "--show" && value) {
            show_seconds = std::atof(argv[++i]);
        } else {
            return Usage();
        }
    }
    const std::string program = ProgramFolder(argv[0]) + "/../app";
    if (theme.empty()) theme = program + "/skin/default.conf";
    if (show_seconds <= 0 && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;
    SetResourceFolder(program);

    // A data folder of its own: nothing of the user's is read or written.
    char data_template[] = "/tmp/orvo-listview-XXXXXX";
    const char* data = mkdtemp(data_template);
    if (!data) return 1;
    ComPtr<IConfig> config;
    GetConfig(config.put());
    config->SetString(L"run.data", Wide(data).c_str());
    if (!save_dir.empty()) config->SetString(L"main.save-dir", Wide(save_dir).c_str());
    ComPtr<Skin::ISkinMgr> skins;
    Skin::GetSkinMgr(skins.put());
    if (!skins || FAILED(skins->LoadTheme(theme.c_str()))) {
        Out({"theme", "failed", theme});
        return 1;
    }
    ComPtr<IMediaLibrary> library = Library();
    AddLists(library.get(), lists);
    if (current_list >= 0) {
        ComPtr<IMediaList> list = ListAt(current_list);
        if (!list) return Usage();
        if (!list->IsLoaded()) library->LoadList(list.get());
        library->SetCurrentIndex(current_list);
        list->SetCurrentIndexQuiet(current_row);
    }

    Host host;
    RECT place{0, 0, width, height};
    if (!host.Create(L"orvo-listview.host", nullptr, L"orvo-listview", 0, 0, &place)) return 1;
    HWND control = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, width,
                                  height, host.hwnd(), reinterpret_cast<void*>(52), nullptr, nullptr);
    if (!control) return 1;
    MediaListView::InsertColumns(control);
    MediaListView view;
    view.Attach(control);
    for (int i = 0; i < static_cast<int>(library->GetCount()); ++i)
        if (ComPtr<IMediaList> l = ListAt(i); l && l->GetType() == kDownloadList) {
            view.ConnectDownloadList(l.get());
            if (downloads) {
                if (!l->IsLoaded()) library->LoadList(l.get());
                ConnectDownloadList(GetFileDownloader(), l.get());
            }
            break;
        }
    ActionPrinter actions;
    MediaListView::SetActionLog(&actions);
    MenuAnswers menus(control);
    // The controller's one-second download tick, quicker here.
    QTimer download_tick;
    if (downloads) {
        QObject::connect(&download_tick, &QTimer::timeout, [] { GetFileDownloader()->Tick(0.2f); });
        download_tick.start(200);
    }
    ShowWindow(host.hwnd(), SW_SHOW);

    if (!device.empty()) host.player.Start(host.hwnd(), device);
    EventPrinter printer;
    printer.Advise(library.get());

    auto* run =
        new Script(&host, control, &view, &menus, SplitCommands(script), static_cast<int>(show_seconds * 1000));
    run->Next(0);
    const int code = loop.Run();
    delete run;
    download_tick.stop();
    if (downloads) ShutdownFileDownloader();
    MediaListView::SetActionLog(nullptr);
    printer.Unadvise();
    host.player.Stop();
    view.SetList(nullptr);
    DestroyWindow(control);
    host.DestroyWindow();
    // The lists stay in the library: removing one would delete its file.
    std::error_code error;
    std::filesystem::remove_all(data, error);
    return code;
}
