// orvo-window: runs one of the program's windows in a small world of its own
// (the real settings store in memory, a theme, a stand-in controller and a
// scripted player), drives it by script and prints what happens.
//
//   orvo-window [--theme CONF] [--set KEY=VALUE]... [--service KEY=URL]...
//               [--play FILE [--device DEV]] [--real-clock] [--crisp-text]
//               KIND [--script "CMD; ..."]
//
// Kinds: main (the main window), menu (the shared popup as the tray shows
// it), tray (the notification-area icon on the stand-in), eq (the
// equalizer: --eq BAND:GAIN... and --eq-on start the scripted player's
// equalizer so), lyrics (the lyrics window: see kind_lyrics.cpp), mini (the
// mini controller; --icon installs the stand-in's tray icon first),
// minilyrics (the lyrics strip: see kind_mini_lyrics.cpp),
// dialog-sample (a dialog with a control of each kind), match (the lyrics
// match dialog: see kind_match.cpp), properties ROW, search-edit, open-url,
// lyrics-search, lyrics-assign and lrc-upload (the list and lyrics dialogs
// over a library: see library_world.h and each kind's file), options PAGE
// (the options dialog: see kind_options.cpp). Dialogs take the dialog
// commands of dialog_commands.h; a modal dialog that opens runs the rest of
// the script and is cancelled (IDCANCEL) when the script ends inside it.
// Timers run on a
// manual clock that only "wait MS" moves, unless --real-clock (or --play).
// Commands, each run to rest before the next:
//   down X Y | move X Y | up X Y    left button at a client point
//   click ID                        press and release at the centre of shape
//                                   or child window ID
//   drag ID DX DY                   press on a slider's thumb (else the
//                                   shape's centre), move by DX DY in ten
//                                   steps, release
//   send ID                         WM_COMMAND ID, as the controller forwards
//   syscommand CODE                 WM_SYSCOMMAND CODE (61472 minimise, 61728
//                                   restore, 61536 close, 103 rearrange)
//   caption                         prints "caption TEXT", the window's text
//   resize W H                      a resize as the window manager gives one
//   contextmenu                     WM_CONTEXTMENU as from the keyboard
//   hscroll ID CODE POS             WM_HSCROLL from slider ID (POS travels
//                                   as the signed 16-bit high word)
//   answer-menu ID                  the choice for the next menu (0: dismiss)
//   state N | pos S | open TITLE|ARTIST[|LRC] | levels V,V,...
//   set KEY VALUE | wait MS | time | shapes | pixel X Y | png PATH
//   wait-state N                    (--play) real time until the player's
//                                   state is N; an error after 20 s
// Printed as it happens: "command ID", "set KEY VALUE", "player NAME ARGS",
// "toggle", "closed", "minimized", each menu as "menu frame|tray", its
// entries and "menu-choice ID". Bad input prints "error TEXT" and exits 2.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/service_addresses.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/menu/track_popup.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_loop.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/shape.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/skin_mgr.h"
#include "tools/script_commands.h"
#include "tools/window/dialog_commands.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/commands/command_ids.h"

using namespace platform;
using namespace orvo;
using namespace orvo_window;

namespace orvo_window {

const std::vector<KindEntry>& Kinds() {
    static const std::vector<KindEntry> kinds = {
        {"main", &MakeMainKind},
        {"menu", &MakeMenuKind},
        {"tray", &MakeTrayKind},
        {"eq", &MakeEqKind},
        {"lyrics", &MakeLyricsKind},
        {"dialog-sample", &MakeSampleDialogKind},
        {"properties", &MakePropertiesKind},
        {"search-edit", &MakeSearchEditKind},
        {"open-url", &MakeOpenUrlKind},
        {"lyrics-search", &MakeLyricsSearchKind},
        {"lyrics-assign", &MakeLyricsAssignKind},
        {"lrc-upload", &MakeLrcUploadKind},
        {"mini", &MakeMiniKind},
        {"match", &MakeMatchKind},
        {"minilyrics", &MakeMiniLyricsKind},
        {"options", &MakeOptionsKind},
    };
    return kinds;
}

}  // namespace orvo_window

namespace {

struct Options {
    std::string theme;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::pair<std::string, std::string>> services;
    std::string play, device = "wave_out:null";
    bool real_clock = false;
    bool crisp_text = false;
    std::string kind;
    // What follows the kind's name and is not the tool's: the kind's options.
    std::vector<std::string> kind_args;
    std::string script;
};

[[noreturn]] void Fail(const std::string& text) {
    Out("error " + text);
    std::exit(2);
}

bool SplitPair(const std::string& text, std::pair<std::string, std::string>* out) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    *out = {text.substr(0, eq), text.substr(eq + 1)};
    return true;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + arg);
            return argv[++i];
        };
        std::pair<std::string, std::string> pair;
        if (arg == "--theme") {
            o.theme = value();
        } else if (arg == "--set") {
            if (!SplitPair(value(), &pair)) Fail("--set wants KEY=VALUE");
            o.settings.push_back(pair);
        } else if (arg == "--service") {
            if (!SplitPair(value(), &pair)) Fail("--service wants KEY=URL");
            o.services.push_back(pair);
        } else if (arg == "--play") {
            o.play = value();
        } else if (arg == "--device") {
            o.device = value();
        } else if (arg == "--real-clock") {
            o.real_clock = true;
        } else if (arg == "--crisp-text") {
            o.crisp_text = true;
        } else if (arg == "--script") {
            o.script = value();
        } else if (!arg.empty() && arg[0] != '-' && o.kind.empty()) {
            o.kind = arg;
        } else if (!o.kind.empty()) {
            o.kind_args.push_back(arg);
        } else {
            Fail("unknown argument " + arg);
        }
    }
    if (o.kind.empty()) Fail("no window kind given");
    return o;
}

// Prints every change of the settings store while the script runs.
class SettingsEcho : public orvo::detail::EventReceiver<IConfigSink> {
public:
    void OnChanged(const wchar_t* key, const wchar_t* value) override {
        Out("set " + netbase::WideToUtf8(key ? key : L"") + " " + netbase::WideToUtf8(value ? value : L""));
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = (iid == IID_IConfigSink || iid == IID_IUnknown) ? static_cast<IConfigSink*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

const char* KindName(Skin::Shape* s) {
    if (dynamic_cast<Skin::ShapeSlider*>(s)) return "slider";
    if (dynamic_cast<Skin::ShapeLed*>(s)) return "led";
    if (dynamic_cast<Skin::ShapeLabel*>(s)) return "label";
    if (dynamic_cast<Skin::ShapeImageEx*>(s)) return "imageex";
    if (dynamic_cast<Skin::ShapeImage*>(s)) return "image";
    if (dynamic_cast<Skin::ShapeButton*>(s)) return "button";
    return "shape";
}

// The window as it shows, its child windows drawn over it.
QImage Composed(HWND hwnd) {
    // Dialogs are made of the toolkit's own widgets: they show as they draw.
    wchar_t class_name[16] = {};
    GetClassName(hwnd, class_name, 16);
    if (std::wstring(class_name) == WC_DIALOG) {
        QWidget* widget = WidgetOfWindow(hwnd);
        return widget ? widget->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    UpdateWindow(hwnd);
    const QImage* own = WindowBackBuffer(hwnd);
    if (!own) return QImage();
    QImage image = own->convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    for (HWND child = FindWindowEx(hwnd, nullptr, nullptr, nullptr); child;
         child = FindWindowEx(hwnd, child, nullptr, nullptr)) {
        if (!IsWindowVisible(child)) continue;
        RECT r{0, 0, 0, 0};
        GetWindowRect(child, &r);
        POINT at{r.left, r.top};
        ScreenToClient(hwnd, &at);
        painter.drawImage(at.x, at.y, Composed(child));
    }
    return image;
}

class Runner {
public:
    Runner(const Options& options, WindowKind* kind, ScriptedPlayer* player, ManualClock* clock)
        : options_(options), kind_(kind), player_(player), clock_(clock), dialog_commands_([this] { return Target(); }) {
        started_.start();
        SetPopupMenuHook([this](const PopupRequest& request) { return AnswerMenu(request); });
        SetModalDialogHook([this](HWND dialog) { RunInModal(dialog); });
    }
    ~Runner() {
        SetModalDialogHook(nullptr);
        SetPopupMenuHook(nullptr);
    }

    void RunScript() {
        commands_ = tools::SplitCommands(options_.script);
        next_ = 0;
        RunRemaining(nullptr);
    }

    // The window the commands act on: the innermost modal dialog, else the kind's.
    HWND Target() { return modal_.empty() ? kind_->window() : modal_.back(); }

private:
    void RunInModal(HWND dialog) {
        modal_.push_back(dialog);
        RunRemaining(dialog);
        if (IsWindow(dialog) && IsWindowVisible(dialog))
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        modal_.pop_back();
    }

    // Inside a modal dialog the commands run until it ends; the rest run
    // once its loop has returned, on the level that opened it.
    void RunRemaining(HWND modal) {
        while (next_ < commands_.size()) {
            if (modal && !(IsWindow(modal) && IsWindowVisible(modal))) return;
            const std::string line = commands_[next_++];
            std::istringstream in(line);
            std::string verb;
            in >> verb;
            const HWND before = kind_->window();
            const bool was_alive = before && IsWindow(before);
            const bool was_iconic = was_alive && IsIconic(before);
            if (!Run(verb, in)) Fail("bad command: " + line);
            Settle();
            dialog_commands_.Poll();
            if (was_alive && !IsWindow(before)) Out("closed");
            else if (was_alive && !was_iconic && IsIconic(before)) Out("minimized");
        }
    }

public:
    void Settle() {
        SettleMessageQueue();
        QApplication::processEvents();
        SettleMessageQueue();
    }

private:
    UINT AnswerMenu(const PopupRequest& request) {
        Out(std::string("menu ") + ((request.flags & TPM_RETURNCMD) ? "tray" : "frame"));
        for (const std::string& line : MenuListing(request.menu)) Out(line);
        const UINT choice = next_answer_.value_or(0);
        next_answer_.reset();
        Out("menu-choice " + std::to_string(choice));
        return choice;
    }

    static bool IsDialog(HWND hwnd) {
        wchar_t class_name[16] = {};
        return hwnd && GetClassName(hwnd, class_name, 16) && std::wstring(class_name) == WC_DIALOG;
    }

    QWidget* Widget() {
        QWidget* w = Target() ? WidgetOfWindow(Target()) : nullptr;
        if (!w) Fail("this window takes no pointer input");
        return w;
    }

    bool Run(const std::string& verb, std::istringstream& in) {
        bool ok = true;
        if (kind_->Run(verb, in, &ok)) return ok;
        if (IsDialog(Target()) && dialog_commands_.Run(verb, in, &ok)) return ok;
        if (verb == "down" || verb == "move" || verb == "up") {
            int x = 0, y = 0;
            if (!(in >> x >> y)) return false;
            Pointer(verb, QPoint(x, y));
            return true;
        }
        if (verb == "click") return Click(in);
        if (verb == "drag") return Drag(in);
        if (verb == "caption") {
            if (!kind_->window()) return false;
            Out("caption " + netbase::WideToUtf8(GetWindowText(kind_->window())));
            return true;
        }
        if (verb == "syscommand") {
            unsigned code = 0;
            if (!(in >> code) || !kind_->window()) return false;
            SendMessage(kind_->window(), WM_SYSCOMMAND, code, 0);
            return true;
        }
        if (verb == "contextmenu") {
            if (!kind_->window()) return false;
            // From the keyboard: both coordinates -1.
            SendMessage(kind_->window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(kind_->window()),
                        static_cast<LPARAM>(0xFFFFFFFFu));
            return true;
        }
        if (verb == "hscroll") {
            int id = 0, code = 0, pos = 0;
            if (!(in >> id >> code >> pos) || !kind_->window()) return false;
            const WPARAM wparam = static_cast<WPARAM>(static_cast<uint16_t>(pos)) << 16 | static_cast<uint16_t>(code);
            SendMessage(kind_->window(), WM_HSCROLL, wparam, id);
            return true;
        }
        if (verb == "resize") {
            // As the window manager asks: the widget gets the size first.
            int w = 0, h = 0;
            if (!(in >> w >> h) || w <= 0 || h <= 0) return false;
            Widget()->resize(w, h);
            return true;
        }
        if (verb == "send") {
            unsigned id = 0;
            if (!(in >> id) || id > 0xFFFF || !kind_->window()) return false;
            SendMessage(kind_->window(), WM_COMMAND, id, 0);
            return true;
        }
        if (verb == "answer-menu") {
            UINT id = 0;
            if (!(in >> id)) return false;
            next_answer_ = id;
            return true;
        }
        if (verb == "state" || verb == "pos" || verb == "open" || verb == "levels") return Player(verb, in);
        if (verb == "set") {
            std::string key, value;
            if (!(in >> key)) return false;
            std::getline(in >> std::ws, value);
            ComPtr<IConfig> config;
            GetConfig(config.put());
            config->SetString(netbase::Utf8ToWide(key).c_str(), netbase::Utf8ToWide(value).c_str());
            return true;
        }
        if (verb == "wait") {
            int ms = 0;
            if (!(in >> ms) || ms < 0) return false;
            Wait(ms);
            return true;
        }
        if (verb == "wait-state") {
            int state = 0;
            if (!(in >> state)) return false;
            WaitForState(state);
            return true;
        }
        if (verb == "time") {
            Out("time " + std::to_string(clock_ ? clock_->Elapsed() : static_cast<uint64_t>(started_.elapsed())));
            return true;
        }
        if (verb == "shapes") {
            Shapes();
            return true;
        }
        if (verb == "pixel") {
            int x = 0, y = 0;
            if (!(in >> x >> y) || !Target()) return false;
            const QImage image = Composed(Target());
            if (!image.rect().contains(x, y)) return false;
            char text[64];
            std::snprintf(text, sizeof text, "pixel %d %d %06X", x, y, image.pixel(x, y) & 0xFFFFFF);
            Out(text);
            return true;
        }
        if (verb == "png") {
            std::string path;
            if (!(in >> path) || !Target()) return false;
            if (!Composed(Target()).save(QString::fromStdString(path), "PNG")) return false;
            Out("png " + path);
            return true;
        }
        return false;
    }

    // The press goes to the child window under the point, as the pointer
    // would; while a window holds the capture the layer hands it everything.
    void Pointer(const std::string& verb, const QPoint& at) {
        QWidget* widget = Widget();
        QPoint local = at;
        if (QWidget* child = widget->childAt(at)) {
            local = child->mapFrom(widget, at);
            widget = child;
        }
        if (verb == "down") QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, local);
        if (verb == "move") QTest::mouseMove(widget, local);
        if (verb == "up") QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, local);
    }

    bool Click(std::istringstream& in) {
        int id = 0;
        if (!(in >> id) || !kind_->window()) return false;
        RECT place{0, 0, 0, 0};
        bool found = false;
        for (Skin::Shape* s : kind_->shapes()) {
            if (s->id() == id) {
                s->GetRect(&place);
                found = true;
                break;
            }
        }
        if (!found) {
            HWND child = GetDlgItem(kind_->window(), id);
            if (!child) return false;
            GetWindowRect(child, &place);
            POINT corner{place.left, place.top};
            ScreenToClient(kind_->window(), &corner);
            const LONG w = place.right - place.left, h = place.bottom - place.top;
            place = RECT{static_cast<LONG>(corner.x), static_cast<LONG>(corner.y), static_cast<LONG>(corner.x + w),
                         static_cast<LONG>(corner.y + h)};
        }
        const QPoint centre((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        Pointer("down", centre);
        Settle();
        if (IsWindow(kind_->window())) Pointer("up", centre);
        return true;
    }

    // From a slider's thumb (else the shape's centre), in ten equal moves.
    bool Drag(std::istringstream& in) {
        int id = 0, dx = 0, dy = 0;
        if (!(in >> id >> dx >> dy) || !kind_->window()) return false;
        Skin::Shape* shape = nullptr;
        for (Skin::Shape* s : kind_->shapes())
            if (s->id() == id) shape = s;
        if (!shape) return false;
        RECT place{0, 0, 0, 0};
        shape->GetRect(&place);
        QPoint from((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        if (auto* slider = dynamic_cast<Skin::ShapeSlider*>(shape)) {
            const int along = slider->ThumbOffset() + slider->half_thumb();
            if (slider->horizontal())
                from.setX(place.left + along);
            else
                from.setY(place.top + along);
        }
        constexpr int kSteps = 10;
        Pointer("down", from);
        Settle();
        for (int step = 1; step <= kSteps && IsWindow(kind_->window()); ++step) {
            Pointer("move", from + QPoint(dx * step / kSteps, dy * step / kSteps));
            Settle();
        }
        if (IsWindow(kind_->window())) Pointer("up", from + QPoint(dx, dy));
        return true;
    }

    bool Player(const std::string& verb, std::istringstream& in) {
        if (!player_->scripted()) Fail(verb + " needs the scripted player (no --play)");
        if (verb == "state") {
            int state = 0;
            if (!(in >> state)) return false;
            player_->SetState(state);
        } else if (verb == "pos") {
            double seconds = 0;
            if (!(in >> seconds)) return false;
            player_->SetPosition(seconds);
        } else if (verb == "open") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            // Empty fields count: "Song|" is a title without an artist.
            std::vector<std::wstring> parts;
            for (size_t from = 0;;) {
                const size_t bar = rest.find('|', from);
                parts.push_back(netbase::Utf8ToWide(rest.substr(from, bar == std::string::npos ? bar : bar - from)));
                if (bar == std::string::npos) break;
                from = bar + 1;
            }
            if (parts.size() < 2 || parts.size() > 3) return false;
            player_->OpenItem(parts[0], parts[1], parts.size() == 3 ? parts[2] : L"");
        } else {
            std::string list;
            if (!(in >> list)) return false;
            std::vector<int> levels;
            std::istringstream values(list);
            for (std::string v; std::getline(values, v, ',');) {
                char* end = nullptr;
                const long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || n < 0 || n > 255) return false;
                levels.push_back(static_cast<int>(n));
            }
            player_->SetLevels(levels);
        }
        return true;
    }

    // A real player opens, plays and pauses in its own time: the script waits
    // for the state instead of guessing how long that takes.
    void WaitForState(int want) {
        if (player_->scripted()) Fail("wait-state needs the real player (--play)");
        constexpr int kLimitMs = 20000;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            int state = -1;
            player_->GetState(&state);
            if (state == want) return;
            if (timer.elapsed() > kLimitMs) Fail("state " + std::to_string(want) + " not reached");
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            SettleMessageQueue();
        }
    }

    void Wait(int ms) {
        if (clock_) {
            clock_->Advance(static_cast<uint32_t>(ms));
            return;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void Shapes() {
        for (Skin::Shape* s : kind_->shapes()) {
            RECT r{0, 0, 0, 0};
            s->GetRect(&r);
            std::string line = "shape " + std::to_string(s->id()) + " " + KindName(s) + " " + std::to_string(r.left) +
                               " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                               std::to_string(r.bottom) + (s->IsVisible() ? " visible" : " hidden") +
                               (s->IsEnabled() ? " enabled" : " disabled");
            if (auto* slider = dynamic_cast<Skin::ShapeSlider*>(s)) {
                line += " range " + std::to_string(slider->GetMin()) + " " + std::to_string(slider->GetMax()) +
                        " pos " + std::to_string(slider->GetPos());
            } else if (auto* label = dynamic_cast<Skin::ShapeLabel*>(s)) {
                line += " text " + netbase::WideToUtf8(label->current_text());
            } else if (auto* led = dynamic_cast<Skin::ShapeLed*>(s)) {
                line += " text " + led->text();
            } else if (auto* image = dynamic_cast<Skin::ShapeImageEx*>(s)) {
                if (image->advanced()) line += " alt";
            }
            Out(line);
        }
    }

    const Options& options_;
    WindowKind* kind_;
    ScriptedPlayer* player_;
    ManualClock* clock_;
    std::optional<UINT> next_answer_;
    QElapsedTimer started_;
    DialogCommands dialog_commands_;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    std::vector<HWND> modal_;  // the modal dialogs open, innermost last
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const KindEntry* entry = nullptr;
    for (const KindEntry& k : Kinds())
        if (options.kind == k.name) entry = &k;
    if (!entry) Fail("unknown window kind " + options.kind);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;
    if (options.crisp_text) SetTextAntialiasing(false);
    // The real player keeps real time; scripts step a manual one.
    std::optional<ManualClock> clock;
    if (!options.real_clock && options.play.empty()) clock.emplace();

    const std::string theme = options.theme.empty() ? tools::ProgramFolder() + "/../app/skin/default.conf" : options.theme;
    const std::string bin = std::filesystem::absolute(theme).parent_path().parent_path().string();
    SetResourceFolder(bin);

    ComPtr<IConfig> config;  // held for the whole run, never saved
    GetConfig(config.put());
    config->SetString(L"run.bin", netbase::Utf8ToWide(bin).c_str());
    for (const auto& [key, value] : options.settings)
        config->SetString(netbase::Utf8ToWide(key).c_str(), netbase::Utf8ToWide(value).c_str());
    for (const auto& [key, url] : options.services)
        if (!online::OverrideServiceAddress(key, url)) Fail("bad service " + key + "=" + url);

    ComPtr<Skin::ISkinMgr> skins;
    Skin::GetSkinMgr(skins.put());
    if (!skins || FAILED(skins->LoadTheme(theme.c_str()))) Fail("theme cannot be loaded: " + theme);

    StandIn controller;
    ScriptedPlayer player(controller.handle, options.play.empty());
    controller.set_player(&player);
    if (!controller.Make()) Fail("the controller window cannot be made");
    if (!options.play.empty()) {
        player.SetOutputDevice(options.device);
        player.Init();
        ComPtr<IMediaLibrary> library;
        GetMediaLibrary(library.put());
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->AppendPath(netbase::Utf8ToWide(options.play).c_str());
        list->MarkLoaded();  // built here, not read from a list file
        library->AddList(list.get());
        library->SetCurrentList(list.get());
    }

    SettingsEcho echo;
    echo.Advise(config.get());
    World world{&controller, &player};
    std::unique_ptr<WindowKind> kind = entry->make();
    for (size_t at = 0; at < options.kind_args.size();) {
        const size_t taken = kind->TakeOption(options.kind_args, at);
        if (taken == 0) Fail("unknown argument " + options.kind_args[at]);
        at += taken;
    }
    int code = 0;
    {
        Runner runner(options, kind.get(), &player, clock ? &*clock : nullptr);
        if (!kind->Open(world)) return 2;
        runner.Settle();
        if (!options.play.empty()) {
            ComPtr<IMediaLibrary> library;
            GetMediaLibrary(library.put());
            ComPtr<IMediaList> list;
            if (SUCCEEDED(library->GetCurrentList(list.put())) && list) list->SetCurrentIndex(0);
            runner.Settle();
        }
        runner.RunScript();
        kind->Close();
        runner.Settle();
    }
    echo.Unadvise();
    if (!options.play.empty()) player.Term();
    return code;
}
