/*
 * Carries out script lines against a song list view and prints what happens as tab-separated lines
 * on stdout. ScriptSteps takes one line per timer shot, splits off the verb and leaves the
 * arguments in the stream; SongListCommands::Run reads them in the same form and turns them into
 * Qt events, window messages or list changes. The effects come back through the printers, which
 * write from inside the callbacks, so their lines can appear before a command's own. Menus are
 * answered from a queue while the click that opens them is still being handled, so an answer has
 * to be queued before that click.
 */
#include "tools/listview/song_list_commands.h"

#include <QAbstractScrollArea>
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
#include <filesystem>
#include <thread>
#include <utility>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "platform/menu/menu.h"
#include "platform/shell/file_manager.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "ui/commands/controller_messages.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace tools {

namespace {

// As the download manager does: another thread changes the list while
// holding its lock.
template <class Change>
void OnOtherThread(IMediaList* list, Change change) {
    // The lock belongs to the concrete MediaList, not to the interface, so a list of another class
    // is left unchanged.
    auto* raw = dynamic_cast<MediaList*>(list);
    if (!raw) return;
    // join() keeps the caller, and with it the caller's reference to the list, in place until the
    // change is done, so a raw pointer is enough. The caller must not hold the list's lock: the
    // thread would wait for it while the caller waits for the thread.
    std::thread([raw, change] {
        std::lock_guard lock(raw->Lock());
        change(raw);
    }).join();
}

}  // namespace

void Out(const std::vector<std::string>& fields) {
    std::string line;
    // The tab goes before every field but the first, so one field prints without any tab.
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
    std::printf("%s\n", line.c_str());
    // stdout is block-buffered on a pipe; flushing lets a reading process see each line as it
    // happens.
    std::fflush(stdout);
}

std::string Utf8(const std::wstring& s) { return netbase::WideToUtf8(s); }
std::wstring Wide(const std::string& s) { return netbase::Utf8ToWide(s); }
std::string Num(long long n) { return std::to_string(n); }

std::string Rest(std::istringstream& in) {
    std::string rest;
    // With nothing left on the line the read fails and rest stays empty, so a missing argument
    // comes back as an empty string.
    std::getline(in >> std::ws, rest);
    return rest;
}

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

ComPtr<IMediaList> ListAt(int index) {
    ComPtr<IMediaList> list;
    // The result is null when there is no library, so callers test it before use, as ListArg does.
    if (ComPtr<IMediaLibrary> library = Library()) library->GetList(index, list.put());
    return list;
}

int IndexOf(IMediaList* list) {
    ComPtr<IMediaLibrary> library = Library();
    // Lists are matched with IsSame rather than by pointer. A null list or a missing library ends
    // the loop at once and gives -1, the same as a list the library doesn't hold.
    for (int i = 0; library && list && i < static_cast<int>(library->GetCount()); ++i)
        if (ComPtr<IMediaList> l = ListAt(i); l && l->IsSame(list)) return i;
    return -1;
}

void EventPrinter::OnListEvent(int code, IMediaList* list, int a, int, int) {
    // The list's number is looked up while the event is handled, so a list outside the library
    // prints as -1.
    if (code == kListCurrentChanged) Out({"current", Num(IndexOf(list)), Num(a)});
}

void EventPrinter::OnLibraryEvent(int code, IMediaList* list, IMediaList*) {
    if (code == kLibraryCurrentChanged) Out({"current-list", Num(IndexOf(list))});
}

HRESULT PlayPrinter::QueryInterface(REFIID iid, void** out) {
    // No reference is counted here: AddRef and Release are constant, since the printer is a plain
    // member of ToolPlayer and is not freed by its users.
    if (iid == IID_ISyncPlayEvent || iid == IID_IUnknown) {
        *out = static_cast<ISyncPlayEvent*>(this);
        return S_OK;
    }
    *out = nullptr;
    // By COM's rule a refused interface also leaves null in *out.
    return E_NOINTERFACE;
}

HRESULT PlayPrinter::OnNotify(int new_state, int old_state) {
    Out({"state", Num(new_state), Num(old_state)});
    return S_OK;
}

HRESULT PlayPrinter::OnMediaOpened(IMedia* item) {
    // An item without a path prints an empty field, so the line keeps its two fields.
    Out({"open", Utf8(item->GetPath() ? item->GetPath() : L"")});
    return S_OK;
}

void ToolPlayer::Start(HWND window, const std::string& device) {
    // Lets Start be called again: the earlier player is unsubscribed and ended before window_ and
    // player_ are replaced.
    Stop();
    window_ = window;
    player_ = std::make_unique<UIPlayer>(window_);
    player_->SetOutputDevice(device);
    player_->Init();
    player_->QueryInterface(IID_IEventDispatcher, events_.put_void());
    // The printer subscribes after Init, so events raised during Init are not printed.
    if (events_) events_->Advise(&printer_);
}

void ToolPlayer::Stop() {
    // The order matters: the printer is unsubscribed and the dispatcher reference dropped while
    // the player still exists, and whatever Term raises is no longer printed. A second call finds
    // both pointers null and does nothing, which the destructor relies on.
    if (events_) events_->Unadvise(&printer_);
    events_.Reset();
    if (player_) player_->Term();
    player_.reset();
}

bool ToolPlayer::Forward(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // On false *result is left unwritten, so the window procedure must handle the message itself.
    if (!player_) return false;
    switch (msg) {
    case WM_TIMER_TICK: *result = player_->OnPositionTick(); return true;
    case WM_PLAYER_NOTIFY:
        *result = player_->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam));
        return true;
    case WM_PLAYER_ERROR:
        *result = player_->OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam));
        return true;
    default: return false;
    }
}

bool ParseListArgument(const std::string& text, std::vector<ListArgument>* lists) {
    // Splits at the first two colons, so the name can't contain one but the file can:
    // "1:Rock:/m/a:b.data" gives type 1, name "Rock" and file "/m/a:b.data". Without a first colon
    // the second search is skipped, because npos + 1 would wrap to 0.
    const size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) return false;
    // atoi gives 0 for a type that isn't a number, so such an argument is still accepted.
    lists->push_back({std::atoi(text.substr(0, a).c_str()), text.substr(a + 1, b - a - 1), text.substr(b + 1)});
    return true;
}

namespace {

// A file in the data folder ("run.data") gets the plain name the program
// gives its lists, since the registry refuses any other name at the next
// start; any other file its absolute path.
std::wstring ListFileName(const std::string& file) {
    namespace fs = std::filesystem;
    // A relative name is resolved against the working directory, so that it can be compared with
    // the data folder.
    const fs::path path = fs::absolute(file);
    ComPtr<IConfig> config;
    const wchar_t* data = SUCCEEDED(GetConfig(config.put())) ? config->GetString(L"run.data") : nullptr;
    // Appending "" and taking the parent removes the difference a trailing slash makes: "/u/data"
    // and "/u/data/" both become "/u/data". The paths are compared as text, and a file in a
    // subfolder of the data folder doesn't match, so it keeps its absolute path.
    if (data && *data && path.parent_path() == (fs::absolute(netbase::WideToUtf8(data)) / "").parent_path())
        return Wide(path.filename().string());
    return Wide(path.string());
}

}  // namespace

void AddLists(IMediaLibrary* library, const std::vector<ListArgument>& lists) {
    for (const ListArgument& l : lists) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetType(l.type);
        list->SetName(Wide(l.name).c_str());
        list->SetFileName(ListFileName(l.file).c_str());
        // Added last, so the library receives a list with its type, name and file name already
        // set. Its contents are not loaded here; "show" does that.
        library->AddList(list.get());
    }
}

void ScriptSteps::Next(int delay_ms) {
    // With this as the context object, Qt drops the pending shot if the script object is destroyed
    // first.
    QTimer::singleShot(delay_ms, this, [this] { Step(); });
}

void ScriptSteps::Step() {
    // Nothing calls Next on this path, so the script takes no further step and just waits for the
    // quit.
    if (next_ >= commands_.size() || !Going()) {
        QTimer::singleShot(show_ms_, [] { PostQuitMessage(0); });
        return;
    }
    // The index moves on before the command runs, so a bad command is reported once and then
    // passed over.
    const std::string line = commands_[next_++];
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    int delay = 10;  // posted messages (keys, other threads' events) arrive first
    // An empty line does nothing but still uses up its delay.
    if (!verb.empty() && !Command(verb, in, &delay)) Out({"bad", "command", line});
    // The next step is scheduled after Command has returned, so commands don't overlap even if one
    // of them runs the event loop.
    Next(delay);
}

void ActionPrinter::ShownInFolder(const std::wstring& path, FolderShowing way) {
    Out({"show-in-folder", Utf8(path), FolderShowingName(way)});
}

void ActionPrinter::DownloadRequested(const std::string& url, const std::string& file, bool accepted) {
    Out({"download", url, file, accepted ? "accepted" : "refused"});
}

MenuAnswers::MenuAnswers(HWND view) : view_(view) {
    // The hook keeps a pointer to this object, so the object must stay where it is until the
    // destructor clears the hook.
    SetPopupMenuHook([this](const PopupRequest& request) { return Answer(request); });
}

MenuAnswers::~MenuAnswers() { SetPopupMenuHook(nullptr); }

UINT MenuAnswers::Answer(const PopupRequest& request) {
    // Counted before anything else; RightClick compares this number to tell whether a menu came
    // up.
    ++shown_;
    // Taking the label also clears it, so it applies to one menu and the next is named by its
    // owner again.
    const std::string label = std::exchange(next_label_, std::string());
    Out({"menu", !label.empty() ? label : request.owner == view_ ? "view" : "window"});
    for (const std::string& line : MenuListing(request.menu)) Out({line});
    UINT choice = 0;
    if (!answers_.empty()) {
        // An answer is used up even if this menu doesn't offer it, so later answers still meet the
        // menus they were queued for.
        choice = answers_.front();
        answers_.pop_front();
    }
    // A command the menu doesn't offer counts as no choice: with 5 queued and no entry 5,
    // "menu-choice 0" is printed and the 5 is gone.
    if (choice && !MenuOffersCommand(request.menu, choice)) choice = 0;
    Out({"menu-choice", Num(choice)});
    return choice;
}

// Null when the control's widget is not a table view. Run checks this before any command, and the
// helpers below rely on that check.
QTableView* SongListCommands::Table() const { return qobject_cast<QTableView*>(WidgetOfWindow(control_)); }

RECT SongListCommands::Cell(int row, int column) const {
    // The rectangle is in the control's coordinates, while simulated mouse events take viewport
    // ones; callers subtract the viewport's position.
    return ListView_GetSubItemRect(control_, row, column, LVIR_LABEL);
}

// The viewport point of a row's title cell; below the rows for -1.
QPoint SongListCommands::RowPoint(int row) const {
    QTableView* table = Table();
    const int count = static_cast<int>(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0));
    // A row past the end is treated like -1, so "click 99" on a short list lands below the rows.
    if (row < 0 || row >= count) {
        // Four pixels under the last row, or under the viewport's top if the list is empty. With
        // the last row ending at 124 and the viewport starting at 24, the point's y is 124 + 4 -
        // 24 = 104; for an empty list it is 4.
        const int below = count > 0 ? Cell(count - 1, 1).bottom + 4 : table->viewport()->pos().y() + 4;
        return QPoint(20, below) - table->viewport()->pos();
    }
    const RECT rc = Cell(row, 1);
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - table->viewport()->pos();
}

// The centre of a row's icon in column 5, 6 or 7, as a viewport point.
bool SongListCommands::IconPoint(int row, const std::string& name, QPoint* point) const {
    const int column = name == "play" ? kColumnPlay : name == "addto" ? kColumnAddTo : name == "download" ? kColumnDownload : -1;
    // An unknown icon name makes the whole command a bad one.
    if (column < 0) return false;
    const RECT rc = Cell(row, column);
    *point = QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - Table()->viewport()->pos();
    return true;
}

// A right click as the user makes it: the press selects, then the menu is asked for.
void SongListCommands::RightClick(QPoint point) {
    QWidget* viewport = Table()->viewport();
    const int before = menus_->shown();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, point);
    // The simulated click doesn't bring the context-menu event that a desktop would send, so it is
    // sent by hand at the same point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &event);
    // sendEvent returns after the event is handled, so a menu opened by it has already been
    // answered and counted here.
    if (menus_->shown() == before) Out({"no menu"});
}

void SongListCommands::PrintColumns() {
    std::vector<std::string> fields{"columns"};
    for (int c = 0; c < kSongColumnCount; ++c)
        fields.push_back(Num(SendMessage(control_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)));
    Out(fields);
}

bool SongListCommands::ListArg(std::istringstream& in, ComPtr<IMediaList>* list) {
    int index = -1;
    // Takes just the list number from the stream; a command's further arguments are read after
    // this call.
    if (!(in >> index)) return false;
    *list = ListAt(index);
    return static_cast<bool>(*list);
}

bool SongListCommands::Run(const std::string& verb, std::istringstream& in, int* delay) {
    QTableView* table = Table();
    if (!table) return false;
    QWidget* viewport = table->viewport();
    if (verb == "show") {
        ComPtr<IMediaList> list;
        if (!ListArg(in, &list)) return false;
        // Lists from the command line carry a file name but no items yet, so they are read before
        // the view gets them.
        if (!list->IsLoaded()) Library()->LoadList(list.get());
        view_->SetList(list.get());
        PrintColumns();
        Out({"rows", Num(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0))});
        return true;
    }
    if (verb == "columns") {
        PrintColumns();
        return true;
    }
    if (verb == "click" || verb == "ctrl-click" || verb == "shift-click" || verb == "dblclick") {
        int row = 0;
        if (!(in >> row)) return false;
        const Qt::KeyboardModifiers mods = verb == "ctrl-click"    ? Qt::ControlModifier
                                           : verb == "shift-click" ? Qt::ShiftModifier
                                                                   : Qt::NoModifier;
        // Mouse events go to the viewport, which is where Qt's item views receive them; keys below
        // go to the table itself.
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
        // The message returns zero for a column that doesn't exist, which ends the command before
        // any mouse event is sent.
        if (!SendMessage(view_->header(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item)))
            return false;
        auto* header = static_cast<QAbstractScrollArea*>(WidgetOfWindow(view_->header()));
        QWidget* target = header->viewport();
        const int y = (item.top + item.bottom) / 2;
        // On the column's right edge, dragged as if to open it.
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(item.right, y));
        // For a header item from 100 to 160 the press is at x 160 and the release at 200; the
        // widths printed afterwards show whether the column followed the drag.
        QTest::mouseMove(target, QPoint(item.right + 40, y));
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(item.right + 40, y));
        PrintColumns();
        return true;
    }
    if (verb == "drop") {
        QList<QUrl> urls;
        std::stringstream paths(Rest(in));
        std::string path;
        // '|' separates the paths, so they may contain blanks. Empty pieces are skipped:
        // "a.mp3||b.mp3" drops two files.
        while (std::getline(paths, path, '|'))
            if (!path.empty()) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        if (urls.empty()) return false;
        QMimeData data;
        data.setUrls(urls);
        // Enter precedes drop, as in a real drag. Both events hold a bare pointer to data, which
        // therefore has to outlive them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return true;
    }
    if (verb == "scroll") {
        int top = 0;
        if (!(in >> top)) return false;
        // The scroll bar limits the value to its range, so a very large number goes to the end.
        table->verticalScrollBar()->setValue(top);
        *delay = 150;  // LVN_ENDSCROLL once the rows settle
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
        // The direct form turns a failure into a bad command; the threaded one ignores the result
        // of the append.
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
        // The flag was set on the item itself, not through the list, so the change of that row is
        // announced by hand.
        Library()->FireListEvent(list.get(), kListChanged, row, -1, -1);
        return true;
    }
    if (verb == "dl-add") {
        ComPtr<IMediaList> list;
        std::string url, title;
        if (!ListArg(in, &list) || !(in >> url)) return false;
        // The URL is a single word and the title is everything after it, blanks included.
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
        // Checked before anything is written, so an unknown field leaves the item unchanged.
        if (field != "state" && field != "size" && field != "percent") return false;
        // Stored before the signal is sent, so a receiver that reads the item finds the new value.
        item->SetProperty(Wide(field).c_str(), Wide(value).c_str());
        // A double holds whole numbers exactly up to 2^53, so a size such as 4294967296, too big
        // for 32 bits, reaches the signal unchanged.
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
        // The corners are mapped from the list control to the top-level window, the one that
        // "pixel" and "png" capture.
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        MapWindowPoints(control_, window_, &tl, 1);
        MapWindowPoints(control_, window_, &br, 1);
        Out({"rect", Num(row), Num(column), Num(tl.x), Num(tl.y), Num(br.x), Num(br.y)});
        return true;
    }
    if (verb == "rows") {
        // In order: the number of rows, the first visible row and the rows that fit on a page.
        Out({"rows", Num(SendMessage(control_, LVM_GETITEMCOUNT, 0, 0)), Num(SendMessage(control_, LVM_GETTOPINDEX, 0, 0)),
             Num(SendMessage(control_, LVM_GETCOUNTPERPAGE, 0, 0))});
        return true;
    }
    if (verb == "selected") {
        std::vector<std::string> fields{"selected"};
        // With nothing selected the line is just "selected".
        for (int r : ListView_GetSelectedRows(control_)) fields.push_back(Num(r));
        Out(fields);
        return true;
    }
    if (verb == "pixel") {
        int x = 0, y = 0;
        if (!(in >> x >> y)) return false;
        // grab() has the widget paint itself into a pixmap, so other windows lying over it don't
        // show in the result.
        const QImage image = WidgetOfWindow(window_)->grab().toImage();
        // QImage::pixel needs a point inside the image: one 800 wide accepts x from 0 to 799.
        if (!image.rect().contains(x, y)) return false;
        char hex[8];
        // The mask removes the alpha byte, so 0xFF102030 prints as "102030"; six digits and the
        // terminator fit in the eight bytes.
        std::snprintf(hex, sizeof hex, "%06X", image.pixel(x, y) & 0xFFFFFFu);
        Out({"pixel", Num(x), Num(y), hex});
        return true;
    }
    if (verb == "png") {
        const std::string path = Rest(in);
        if (!WidgetOfWindow(window_)->grab().save(QString::fromStdString(path), "PNG")) return false;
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
        // Both use the same point; "hover" just moves the pointer there, after which "cursor" can
        // tell what it turned into.
        if (verb == "icon")
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
        else
            QTest::mouseMove(viewport, point);
        return true;
    }
    if (verb == "cursor") {
        const HCURSOR cursor = GetCursor();
        // Relies on LoadCursor returning the same shared handle for a system cursor on each call,
        // so that handles can be compared.
        Out({"cursor", cursor == LoadCursor(nullptr, IDC_HAND) ? "hand" : "other"});
        return true;
    }
    if (verb == "view-command") {
        int id = 0;
        if (!(in >> id)) return false;
        // The form a menu choice takes: the id in the low word and no control handle. SendMessage
        // returns after the command is handled, and no menu is shown.
        SendMessage(control_, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return true;
    }
    if (verb == "answer-menu") {
        unsigned id = 0;
        if (!(in >> id)) return false;
        // Answers are used first in, first out, so this comes before the click: "answer-menu 5;
        // rclick-row 2".
        menus_->Queue(id);
        return true;
    }
    if (verb == "items") {
        ComPtr<IMediaList> list;
        if (!ListArg(in, &list)) return false;
        const int index = IndexOf(list.get());
        // Read from the list itself rather than from the control, so the output can be held
        // against what "cell" shows.
        for (int r = 0; r < static_cast<int>(list->GetCount()); ++r) {
            ComPtr<IMedia> item;
            list->GetItem(r, item.put());
            Out({"item", Num(index), Num(r), Utf8(item->GetPath()), Utf8(item->GetUrl()), Utf8(item->GetTitle())});
        }
        return true;
    }
    // Only sets the delay of the next step, so the event loop keeps running and posted events are
    // handled meanwhile.
    if (verb == "wait") return static_cast<bool>(in >> *delay);
    // An unknown verb has read nothing from the stream, so the caller can still try it as one of
    // its own.
    return false;
}

}  // namespace tools
