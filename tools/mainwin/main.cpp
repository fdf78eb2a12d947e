// orvo-mainwin: the main play-control window on a real window, over the real
// settings store, media library and UI player, driven by a script.
//
//   orvo-mainwin [--theme THEME.conf] [--device DEV] [--play FILE]...
//                [--script "CMD; CMD; ..."] [--show SECONDS]
//
// The theme is the default one beside the program unless given. Each --play
// file is appended to a list of its own; the last one plays (on DEV, for
// example "wave_out:null"). A small controller window stands in for the
// program's: it prints "command ID" for every command the window sends and
// carries out play (32806), pause (32807), stop (32808) and volume (32848).
// Commands, each run once the previous one has been handled:
//   down X Y | move X Y | up X Y | click X Y   left button, client coordinates
//   notify NEW OLD | position OLD NEW          events as the UI player gives them
//   copydata TEXT                              a second instance's command line
//   until STATE [MS]                           wait until the windows are told of a
//                                              play state (5 s at most)
//   ahead SECONDS [MS]                         wait until the play position has moved
//                                              SECONDS on (5 s at most): "ahead S",
//                                              or "ahead stuck FROM NOW"
//   show                                       prints the window's state
//   at | setting KEY                           "at L T R B", "setting KEY VALUE"
//   reopen                                     the window made again
//   wait MS | png PATH | close
// "show" prints "caption TEXT", "label ID TEXT", "led ID TEXT", "slider ID MIN
// MAX POS on|off", "shape ID visible|hidden on|off" for the window's shapes.
// Without --show (and without QT_QPA_PLATFORM) it runs on Qt's offscreen
// platform; in every case it ends after the script.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/window_paint.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/skin_mgr.h"
#include "tools/script_commands.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"
#include "ui/main/frame_play_control.h"
#include "ui/player/ui_player.h"

using namespace platform;
using namespace orvo;

namespace {

void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Utf8(const std::wstring& s) { return netbase::WideToUtf8(s); }

// Stands in for the program's controller window.
class Controller : public WindowImpl {
public:
    UIPlayer* player = nullptr;
    HWND handle = nullptr;  // what the UI player posts to
    int told_state = -1;    // the last play state the windows were told of

    HWND Make() { return handle = Create(L"orvo-mainwin.controller", HWND_MESSAGE); }
    ~Controller() override { DestroyWindow(); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        switch (msg) {
        case WM_COMMAND: OnCommand(LOWORD(wparam)); return 0;
        case WM_TIMER_TICK: return player ? player->OnPositionTick() : 0;
        case WM_PLAYER_NOTIFY: {
            const LRESULT result =
                player ? player->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam)) : 0;
            told_state = static_cast<int>(wparam);
            return result;
        }
        case WM_PLAYER_ERROR:
            return player ? player->OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam)) : 0;
        default: return WindowImpl::WindowProc(msg, wparam, lparam);
        }
    }

private:
    void OnCommand(unsigned id) {
        Out("command " + std::to_string(id));
        if (!player) return;
        int state = 0;
        player->GetState(&state);
        if (id == ID_PLAY) {
            if (state == kPlayPaused)
                player->Play();
            else
                player->PlayCurrent();
        } else if (id == ID_PAUSE) {
            player->Pause();
        } else if (id == ID_STOP) {
            player->Stop();
        } else if (id == ID_APPLY_VOLUME) {
            player->ApplyVolume();
        }
    }
};

class Script : public QObject {
public:
    Script(ui::FramePlayControl* frame, Controller* controller, std::vector<std::string> commands, int show_ms)
        : frame_(frame), controller_(controller), commands_(std::move(commands)), show_ms_(show_ms) {}

    void Next(int delay_ms) {
        QTimer::singleShot(delay_ms, this, [this] { Step(); });
    }

private:
    void Step() {
        if (next_ >= commands_.size() || !IsWindow(frame_->hwnd())) {
            QTimer::singleShot(show_ms_, [] { PostQuitMessage(0); });
            return;
        }
        const std::string line = commands_[next_++];
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        int delay = 0;
        if (!verb.empty() && !Run(verb, in, &delay)) Out("bad command: " + line);
        Next(delay);
    }

    bool Run(const std::string& verb, std::istringstream& in, int* delay) {
        QWidget* widget = WidgetOfWindow(frame_->hwnd());
        if (verb == "down" || verb == "move" || verb == "up" || verb == "click") {
            int x = 0, y = 0;
            if (!(in >> x >> y) || !widget) return false;
            const QPoint at(x, y);
            if (verb == "down" || verb == "click") QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
            if (verb == "move") QTest::mouseMove(widget, at);
            if (verb == "up" || verb == "click") QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
            *delay = 10;  // posted commands reach the controller first
            return true;
        }
        if (verb == "notify") {
            int now = 0, before = 0;
            if (!(in >> now >> before)) return false;
            frame_->OnNotify(now, before);
            return true;
        }
        if (verb == "position") {
            double before = 0, now = 0;
            if (!(in >> before >> now)) return false;
            frame_->OnPosition(before, now);
            return true;
        }
        if (verb == "copydata") {
            std::string text;
            std::getline(in >> std::ws, text);
            const std::wstring wide = netbase::Utf8ToWide(text);
            COPYDATASTRUCT data;
            data.dwData = 1;
            data.cbData = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
            data.lpData = wide.c_str();
            Out("copydata " + std::to_string(SendMessage(frame_->hwnd(), WM_COPYDATA, 0,
                                                         reinterpret_cast<LPARAM>(&data))));
            return true;
        }
        if (verb == "until") {
            int want = 0, limit = 5000;
            if (!(in >> want)) return false;
            in >> limit;
            WaitForState(want, limit);
            return true;
        }
        if (verb == "ahead") {
            double seconds = 0;
            int limit = 5000;
            if (!(in >> seconds)) return false;
            in >> limit;
            WaitForPosition(seconds, limit);
            return true;
        }
        if (verb == "show") {
            Show();
            return true;
        }
        if (verb == "wait") {
            return static_cast<bool>(in >> *delay);
        }
        if (verb == "png") {
            std::string path;
            if (!(in >> path)) return false;
            UpdateWindow(frame_->hwnd());
            const QImage* image = WindowBackBuffer(frame_->hwnd());
            if (!image || !image->save(QString::fromStdString(path), "PNG")) return false;
            Out("png " + path);
            return true;
        }
        if (verb == "at") {
            RECT r;
            GetWindowRect(frame_->hwnd(), &r);
            Out("at " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                std::to_string(r.bottom));
            return true;
        }
        if (verb == "reopen") {
            frame_->DestroyWindow();
            if (!frame_->CreateMainFrame(controller_->player)) return false;
            ShowWindow(frame_->hwnd(), SW_SHOW);
            return true;
        }
        if (verb == "setting") {
            std::string key;
            if (!(in >> key)) return false;
            ComPtr<IConfig> config;
            GetConfig(config.put());
            const wchar_t* value = config->GetString(netbase::Utf8ToWide(key).c_str());
            Out("setting " + key + " " + (value ? Utf8(value) : std::string("(none)")));
            return true;
        }
        if (verb == "close") {
            SendMessage(frame_->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        return false;
    }

    // Lets the loop run (the player's messages arrive through it) until the
    // windows have been told of the state or the time is up: the player's
    // own state changes before its message reaches the windows.
    void WaitForState(int want, int limit_ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limit_ms && controller_->told_state != want)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        Out("state " + std::to_string(controller_->told_state));
    }

    // Lets the loop run until the UI player's position has moved `seconds`
    // past where it was, or the time is up.
    void WaitForPosition(double seconds, int limit_ms) {
        double from = 0, now = 0;
        controller_->player->GetPosition(&from);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limit_ms && (controller_->player->GetPosition(&now), now < from + seconds))
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::ostringstream line;
        line << "ahead ";
        if (now >= from + seconds)
            line << seconds;
        else
            line << "stuck " << from << " " << now;
        Out(line.str());
    }

    void Show() {
        Out("caption " + Utf8(GetWindowText(frame_->hwnd())));
        for (Skin::Shape* s : frame_->shapes()) {
            const std::string id = std::to_string(s->id());
            const char* on = s->IsEnabled() ? "on" : "off";
            if (auto* label = dynamic_cast<Skin::ShapeLabel*>(s)) {
                Out("label " + id + " " + Utf8(label->current_text()));
            } else if (auto* led = dynamic_cast<Skin::ShapeLed*>(s)) {
                Out("led " + id + " " + led->text());
            } else if (auto* slider = dynamic_cast<Skin::ShapeSlider*>(s)) {
                Out("slider " + id + " " + std::to_string(slider->GetMin()) + " " + std::to_string(slider->GetMax()) +
                    " " + std::to_string(slider->GetPos()) + " " + on);
            } else {
                const bool alternate = dynamic_cast<Skin::ShapeImageEx*>(s) &&
                                       static_cast<Skin::ShapeImageEx*>(s)->advanced();
                Out("shape " + id + " " + (s->IsVisible() ? "visible " : "hidden ") + on +
                    (alternate ? " alternate" : ""));
            }
        }
    }

    ui::FramePlayControl* frame_;
    Controller* controller_;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    int show_ms_;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-mainwin [--theme THEME.conf] [--device DEV] [--play FILE]...\n"
                 "                    [--script \"CMD; CMD; ...\"] [--show SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string theme, device, script;
    std::vector<std::string> files;
    double show_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--theme") && value)
            theme = argv[++i];
        else if (!std::strcmp(argv[i], "--device") && value)
            device = argv[++i];
        else if (!std::strcmp(argv[i], "--play") && value)
            files.push_back(argv[++i]);
        else if (!std::strcmp(argv[i], "--script") && value)
            script = argv[++i];
        else if (!std::strcmp(argv[i], "--show") && value)
            show_seconds = std::atof(argv[++i]);
        else
            return Usage();
    }
    if (theme.empty()) theme = tools::ProgramFolder(argv[0]) + "/../app/skin/default.conf";
    if (show_seconds <= 0 && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;

    // Held for the whole run, as the program's main loop holds it.
    ComPtr<IConfig> config;
    GetConfig(config.put());
    ComPtr<Skin::ISkinMgr> skins;
    Skin::GetSkinMgr(skins.put());
    if (!skins || FAILED(skins->LoadTheme(theme.c_str()))) {
        Out("theme failed: " + theme);
        return 1;
    }

    Controller controller;
    UIPlayer player(controller.handle);
    controller.player = &player;
    if (!controller.Make()) return 1;
    player.SetOutputDevice(device);
    player.Init();
    {
        // A list of its own, where a second instance's files go too.
        ComPtr<IMediaLibrary> library;
        GetMediaLibrary(library.put());
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        for (const std::string& f : files) list->AppendPath(netbase::Utf8ToWide(f).c_str());
        list->MarkLoaded();  // built here, not read from a list file
        library->AddList(list.get());
        library->SetCurrentList(list.get());
        if (!files.empty()) list->SetCurrentIndex(static_cast<int>(list->GetCount()) - 1);
    }

    ui::FramePlayControl frame;
    if (!frame.CreateMainFrame(&player)) {
        Out("window failed");
        return 1;
    }
    ShowWindow(frame.hwnd(), SW_SHOW);
    RECT rc;
    GetWindowRect(frame.hwnd(), &rc);
    Out("window " + std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top));
    auto* run = new Script(&frame, &controller, tools::SplitCommands(script), static_cast<int>(show_seconds * 1000));
    run->Next(0);
    const int code = loop.Run();
    delete run;
    frame.DestroyWindow();
    player.Term();
    return code;
}
