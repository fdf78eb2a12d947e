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
// Probes: cell R C | rect R C | rows | selected | pixel X Y | png PATH | wait MS |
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
#include <QContextMenuEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_messages.h"
#include "app/ui_player.h"
#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/download_list_link.h"
#include "online/file_downloader.h"
#include "online/service_addresses.h"
#include "platform/menu/track_popup.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "ui/songlist/media_list_view.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

void Out(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Utf8(const std::wstring& s) { return netbase::WideToUtf8(s); }
std::wstring Wide(const std::string& s) {
    std::wstring w;
    netbase::Utf8StringToWide(s, &w);
    return w;
}
std::string Num(long long n) { return std::to_string(n); }

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

ComPtr<IMediaList> ListAt(int index) {
    ComPtr<IMediaList> list;
    if (ComPtr<IMediaLibrary> library = Library()) library->GetList(index, list.put());
    return list;
}

int IndexOf(IMediaList* list) {
    ComPtr<IMediaLibrary> library = Library();
    for (int i = 0; library && list && i < static_cast<int>(library->GetCount()); ++i)
        if (ComPtr<IMediaList> l = ListAt(i); l && l->IsSame(list)) return i;
    return -1;
}

// Prints the library's current-list changes and the lists' current-item changes.
class EventPrinter : public orvo::detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList* list, int a, int, int) override {
        if (code == kListCurrentChanged) Out({"current", Num(IndexOf(list)), Num(a)});
    }
    void OnLibraryEvent(int code, IMediaList* list, IMediaList*) override {
        if (code == kLibraryCurrentChanged) Out({"current-list", Num(IndexOf(list))});
    }
};

class PlayPrinter : public ISyncPlayEvent {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
            *out = static_cast<ISyncPlayEvent*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnNotify(int new_state, int old_state) override {
        Out({"state", Num(new_state), Num(old_state)});
        return S_OK;
    }
    HRESULT OnEnd() override { return S_OK; }
    HRESULT OnReserved(int) override { return 0; }
    HRESULT OnPosition(double, double) override { return S_OK; }
    HRESULT OnMediaOpened(IMedia* item) override {
        Out({"open", Utf8(item->GetPath() ? item->GetPath() : L"")});
        return S_OK;
    }
    HRESULT OnError(HRESULT, const wchar_t*) override { return S_OK; }
};

// Prints what the view did outside the lists.
class ActionPrinter : public IViewActionLog {
public:
    void ShownInFolder(const std::wstring& path, FolderShowing way) override {
        Out({"show-in-folder", Utf8(path), FolderShowingName(way)});
    }
    void DownloadRequested(const std::string& url, const std::string& file, bool accepted) override {
        Out({"download", url, file, accepted ? "accepted" : "refused"});
    }
};

// Answers the menus in place of the user, printing each one.
class MenuAnswers {
public:
    explicit MenuAnswers(HWND view) : view_(view) {
        SetPopupMenuHook([this](const PopupRequest& request) { return Answer(request); });
    }
    ~MenuAnswers() { SetPopupMenuHook(nullptr); }
    void Queue(UINT id) { answers_.push_back(id); }
    int shown() const { return shown_; }

private:
    UINT Answer(const PopupRequest& request) {
        ++shown_;
        Out({"menu", request.owner == view_ ? "view" : "window"});
        for (const std::string& line : MenuListing(request.menu)) Out({line});
        UINT choice = 0;
        if (!answers_.empty()) {
            choice = answers_.front();
            answers_.pop_front();
        }
        if (choice && !MenuOffersCommand(request.menu, choice)) choice = 0;
        Out({"menu-choice", Num(choice)});
        return choice;
    }

    HWND view_;
    std::deque<UINT> answers_;
    int shown_ = 0;
};

// The library window's part: holds the list control, reflects its
// notifications back to it and prints the commands it receives; also the
// controller the UI player reports to.
class Host : public WindowImpl {
public:
    ~Host() override { DestroyWindow(); }
    UIPlayer* player = nullptr;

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
        case WM_TIMER_TICK: return player ? player->OnPositionTick() : 0;
        case WM_PLAYER_NOTIFY:
            return player ? player->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam)) : 0;
        case WM_PLAYER_ERROR:
            return player ? player->OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam)) : 0;
        default:
            return WindowImpl::WindowProc(msg, wparam, lparam);
        }
    }
};

class Script : public QObject {
public:
    Script(Host* host, HWND control, MediaListView* view, MenuAnswers* menus, std::vector<std::string> commands,
           int show_ms)
        : host_(host), control_(control), view_(view), menus_(menus), commands_(std::move(commands)), show_ms_(show_ms) {}

    void Next(int delay_ms) {
        QTimer::singleShot(delay_ms, this, [this] { Step(); });
    }

private:
    QTableView* Table() const { return qobject_cast<QTableView*>(WidgetOfWindow(control_)); }

    void Step() {
        if (next_ >= commands_.size()) {
            QTimer::singleShot(show_ms_, [] { PostQuitMessage(0); });
            return;
        }
        const std::string line = commands_[next_++];
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        int delay = 10;  // posted messages (keys, other threads' events) arrive first
        if (!verb.empty() && !Run(verb, in, &delay)) Out({"bad", "command", line});
        Next(delay);
    }

    RECT Cell(int row, int column) const { return ListView_GetSubItemRect(control_, row, column, LVIR_LABEL); }

    // The viewport point of a row's title cell; below the rows for -1.
    QPoint RowPoint(int row) const {
        QTableView* table = Table();
        const int count = static_cast<int>(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0));
        if (row < 0 || row >= count) {
            const int below = count > 0 ? Cell(count - 1, 1).bottom + 4 : table->viewport()->pos().y() + 4;
            return QPoint(20, below) - table->viewport()->pos();
        }
        const RECT rc = Cell(row, 1);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - table->viewport()->pos();
    }

    void PrintColumns() {
        std::vector<std::string> fields{"columns"};
        for (int c = 0; c < kSongColumnCount; ++c)
            fields.push_back(Num(SendMessage(control_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)));
        Out(fields);
    }

    static bool ListArg(std::istringstream& in, ComPtr<IMediaList>* list) {
        int index = -1;
        if (!(in >> index)) return false;
        *list = ListAt(index);
        return static_cast<bool>(*list);
    }

    static std::string Rest(std::istringstream& in) {
        std::string rest;
        std::getline(in >> std::ws, rest);
        return rest;
    }

    bool Run(const std::string& verb, std::istringstream& in, int* delay) {
        QTableView* table = Table();
        if (!table) return false;
        QWidget* viewport = table->viewport();
        if (verb == "show") {
            ComPtr<IMediaList> list;
            if (!ListArg(in, &list)) return false;
            if (!list->IsLoaded()) Library()->LoadList(list.get());
            view_->SetList(list.get());
            PrintColumns();
            Out({"rows", Num(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0))});
            return true;
        }
        if (verb == "click" || verb == "ctrl-click" || verb == "shift-click" || verb == "dblclick") {
            int row = 0;
            if (!(in >> row)) return false;
            const Qt::KeyboardModifiers mods = verb == "ctrl-click"    ? Qt::ControlModifier
                                               : verb == "shift-click" ? Qt::ShiftModifier
                                                                       : Qt::NoModifier;
            if (verb == "dblclick")
                QTest::mouseDClick(viewport, Qt::LeftButton, mods, RowPoint(row));
            else
                QTest::mouseClick(viewport, Qt::LeftButton, mods, RowPoint(row));
            return true;
        }
        if (verb == "key") {
            std::string name;
            if (!(in >> name)) return false;
            table->setFocus();
            if (name == "Return")
                QTest::keyClick(table, Qt::Key_Return);
            else if (name == "Delete")
                QTest::keyClick(table, Qt::Key_Delete);
            else if (name == "shift+Delete")
                QTest::keyClick(table, Qt::Key_Delete, Qt::ShiftModifier);
            else if (name == "ctrl+a")
                QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
            else
                return false;
            return true;
        }
        if (verb == "header-press") {
            int column = 0;
            if (!(in >> column)) return false;
            RECT item{};
            if (!SendMessage(view_->header(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)))
                return false;
            auto* header = static_cast<QAbstractScrollArea*>(WidgetOfWindow(view_->header()));
            QWidget* target = header->viewport();
            const int y = (item.top + item.bottom) / 2;
            // On the column's right edge, dragged as if to open it.
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(item.right, y));
            QTest::mouseMove(target, QPoint(item.right + 40, y));
            QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(item.right + 40, y));
            PrintColumns();
            return true;
        }
        if (verb == "drop") {
            QList<QUrl> urls;
            std::stringstream paths(Rest(in));
            std::string path;
            while (std::getline(paths, path, '|'))
                if (!path.empty()) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            if (urls.empty()) return false;
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            return true;
        }
        if (verb == "scroll") {
            int top = 0;
            if (!(in >> top)) return false;
            table->verticalScrollBar()->setValue(top);
            *delay = 150;  // LVN_ENDSCROLL once the rows settle
            return true;
        }
        if (verb == "resize") {
            int w = 0, h = 0;
            if (!(in >> w >> h)) return false;
            SetWindowPos(host_->hwnd(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
            return true;
        }
        if (verb == "theme") {
            const std::string path = Rest(in);
            ComPtr<Skin::ISkinMgr> skins;
            Skin::GetSkinMgr(skins.put());
            return skins && SUCCEEDED(skins->LoadTheme(path.c_str()));
        }
        if (verb == "append" || verb == "thread-append") {
            ComPtr<IMediaList> list;
            if (!ListArg(in, &list)) return false;
            const std::wstring path = Wide(Rest(in));
            if (verb == "append") return SUCCEEDED(list->AppendPath(path.c_str()));
            OnOtherThread(list.get(), [path](MediaList* l) { l->AppendPath(path.c_str()); });
            return true;
        }
        if (verb == "remove" || verb == "thread-remove") {
            ComPtr<IMediaList> list;
            int row = 0;
            if (!ListArg(in, &list) || !(in >> row)) return false;
            if (verb == "remove") return SUCCEEDED(list->RemoveAt(row));
            OnOtherThread(list.get(), [row](MediaList* l) { l->RemoveAt(row); });
            return true;
        }
        if (verb == "set-current") {
            ComPtr<IMediaList> list;
            int row = 0;
            if (!ListArg(in, &list) || !(in >> row)) return false;
            return SUCCEEDED(list->SetCurrentIndex(row));
        }
        if (verb == "error") {
            ComPtr<IMediaList> list;
            int row = 0, flag = 0;
            ComPtr<IMedia> item;
            if (!ListArg(in, &list) || !(in >> row >> flag) || FAILED(list->GetItem(row, item.put()))) return false;
            item->SetError(flag != 0);
            Library()->FireListEvent(list.get(), kListChanged, row, -1, -1);
            return true;
        }
        if (verb == "dl-add") {
            ComPtr<IMediaList> list;
            std::string url, title;
            if (!ListArg(in, &list) || !(in >> url)) return false;
            title = Rest(in);
            ComPtr<IMedia> item;
            CreateMedia(item.put());
            item->SetProperty(L"url", Wide(url).c_str());
            item->SetProperty(L"title", Wide(title).c_str());
            item->SetProperty(L"state", L"0");
            return SUCCEEDED(list->Append(item.get()));
        }
        if (verb == "dl") {
            ComPtr<IMediaList> list;
            int row = 0;
            std::string field, value;
            ComPtr<IMedia> item;
            if (!ListArg(in, &list) || !(in >> row >> field >> value) || FAILED(list->GetItem(row, item.put())))
                return false;
            if (field != "state" && field != "size" && field != "percent") return false;
            item->SetProperty(Wide(field).c_str(), Wide(value).c_str());
            const double number = std::atof(value.c_str());
            // The download manager reports from its own thread, holding the list's lock.
            OnOtherThread(list.get(), [field, row, number](MediaList*) {
                if (field == "state") orvo::DownloadStateSignal(row, static_cast<int>(number));
                if (field == "size") orvo::DownloadSizeSignal(row, static_cast<int64_t>(number));
                if (field == "percent") orvo::DownloadPercentSignal(row, static_cast<float>(number));
            });
            return true;
        }
        if (verb == "cell") {
            int row = 0, column = 0;
            if (!(in >> row >> column)) return false;
            Out({"cell", Num(row), Num(column), Utf8(ListView_GetItemText(control_, row, column))});
            return true;
        }
        if (verb == "rect") {
            int row = 0, column = 0;
            if (!(in >> row >> column)) return false;
            RECT rc = Cell(row, column);
            POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
            MapWindowPoints(control_, host_->hwnd(), &tl, 1);
            MapWindowPoints(control_, host_->hwnd(), &br, 1);
            Out({"rect", Num(row), Num(column), Num(tl.x), Num(tl.y), Num(br.x), Num(br.y)});
            return true;
        }
        if (verb == "rows") {
            Out({"rows", Num(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0)), Num(SendMessage(control_, LVM_GETTOPINDEX, 0, 0)),
                 Num(SendMessage(control_, LVM_GETCOUNTPERPAGE, 0, 0))});
            return true;
        }
        if (verb == "selected") {
            std::vector<std::string> fields{"selected"};
            for (int r : ListView_GetSelectedRows(control_)) fields.push_back(Num(r));
            Out(fields);
            return true;
        }
        if (verb == "pixel") {
            int x = 0, y = 0;
            if (!(in >> x >> y)) return false;
            const QImage image = WidgetOfWindow(host_->hwnd())->grab().toImage();
            if (!image.rect().contains(x, y)) return false;
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", image.pixel(x, y) & 0xFFFFFFu);
            Out({"pixel", Num(x), Num(y), hex});
            return true;
        }
        if (verb == "png") {
            const std::string path = Rest(in);
            if (!WidgetOfWindow(host_->hwnd())->grab().save(QString::fromStdString(path), "PNG")) return false;
            Out({"png", path});
            return true;
        }
        if (verb == "rclick-row") {
            int row = 0;
            if (!(in >> row)) return false;
            RightClick(RowPoint(row));
            return true;
        }
        if (verb == "rclick-empty") {
            RightClick(RowPoint(-1));
            return true;
        }
        if (verb == "icon" || verb == "hover") {
            int row = 0;
            std::string name;
            QPoint point;
            if (!(in >> row >> name) || !IconPoint(row, name, &point)) return false;
            if (verb == "icon")
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
            else
                QTest::mouseMove(viewport, point);
            return true;
        }
        if (verb == "cursor") {
            const HCURSOR cursor = GetCursor();
            Out({"cursor", cursor == LoadCursor(nullptr, IDC_HAND) ? "hand" : "other"});
            return true;
        }
        if (verb == "view-command") {
            int id = 0;
            if (!(in >> id)) return false;
            SendMessage(control_, WM_COMMAND, static_cast<WPARAM>(id), 0);
            return true;
        }
        if (verb == "answer-menu") {
            unsigned id = 0;
            if (!(in >> id)) return false;
            menus_->Queue(id);
            return true;
        }
        if (verb == "items") {
            ComPtr<IMediaList> list;
            if (!ListArg(in, &list)) return false;
            const int index = IndexOf(list.get());
            for (int r = 0; r < static_cast<int>(list->GetCount()); ++r) {
                ComPtr<IMedia> item;
                list->GetItem(r, item.put());
                Out({"item", Num(index), Num(r), Utf8(item->GetPath()), Utf8(item->GetUrl()), Utf8(item->GetTitle())});
            }
            return true;
        }
        if (verb == "wait") return static_cast<bool>(in >> *delay);
        return false;
    }

    // As the download manager does: another thread changes the list while
    // holding its lock.
    template <class Change>
    static void OnOtherThread(IMediaList* list, Change change) {
        auto* raw = dynamic_cast<MediaList*>(list);
        if (!raw) return;
        std::thread([raw, change] {
            std::lock_guard lock(raw->Lock());
            change(raw);
        }).join();
    }

    // The centre of a row's icon in column 5, 6 or 7, as a viewport point.
    bool IconPoint(int row, const std::string& name, QPoint* point) const {
        const int column = name == "play" ? kColumnPlay : name == "addto" ? kColumnAddTo : name == "download" ? kColumnDownload : -1;
        if (column < 0) return false;
        const RECT rc = Cell(row, column);
        *point = QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - Table()->viewport()->pos();
        return true;
    }

    // A right click as the user makes it: the press selects, then the menu is asked for.
    void RightClick(QPoint point) {
        QWidget* viewport = Table()->viewport();
        const int before = menus_->shown();
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
        if (menus_->shown() == before) Out({"no menu"});
    }

    Host* host_;
    HWND control_;
    MediaListView* view_;
    MenuAnswers* menus_;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    int show_ms_;
};

std::vector<std::string> SplitCommands(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string cmd;
    while (std::getline(in, cmd, ';')) {
        const size_t first = cmd.find_first_not_of(" \t\n");
        if (first != std::string::npos) out.push_back(cmd.substr(first, cmd.find_last_not_of(" \t\n") - first + 1));
    }
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-listview [--theme THEME.conf] [--size W,H] [--list TYPE:NAME:FILE]...\n"
                 "                     [--current L:R] [--device NAME] [--service KEY=VALUE]... [--save-dir DIR]\n"
                 "                     [--script \"CMD; ...\"] [--show SECONDS]\n");
    return 2;
}

std::string ProgramFolder(const char* argv0) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(argv0) : self).parent_path().string();
}

struct ListArgument {
    int type = 0;
    std::string name;
    std::string file;
};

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
            const std::string spec = argv[++i];
            const size_t a = spec.find(':'), b = a == std::string::npos ? a : spec.find(':', a + 1);
            if (b == std::string::npos) return Usage();
            lists.push_back({std::atoi(spec.substr(0, a).c_str()), spec.substr(a + 1, b - a - 1), spec.substr(b + 1)});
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
    MediaListView::SetResourceFolder(program + "/bitmaps");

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
    for (const ListArgument& l : lists) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetType(l.type);
        list->SetName(Wide(l.name).c_str());
        list->SetFileName(Wide(std::filesystem::absolute(l.file).string()).c_str());
        library->AddList(list.get());
    }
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

    std::unique_ptr<UIPlayer> player;
    const HWND player_window = host.hwnd();  // the player keeps a reference to it
    PlayPrinter play_printer;
    ComPtr<IEventDispatcher> play_events;
    if (!device.empty()) {
        player = std::make_unique<UIPlayer>(player_window);
        host.player = player.get();
        player->SetOutputDevice(device);
        player->Init();
        player->QueryInterface(IID_IEventDispatcher, play_events.put_void());
        if (play_events) play_events->Advise(&play_printer);
    }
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
    if (play_events) play_events->Unadvise(&play_printer);
    if (player) {
        player->Term();
        host.player = nullptr;
    }
    view.SetList(nullptr);
    DestroyWindow(control);
    host.DestroyWindow();
    // The lists stay in the library: removing one would delete its file.
    std::error_code error;
    std::filesystem::remove_all(data, error);
    return code;
}
