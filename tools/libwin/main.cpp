// orvo-libwin: the play-list and library window over the real library and
// settings, driven by a script of real input, printing what happens.
//
//   orvo-libwin [--theme THEME.conf] [--data DIR] [--list TYPE:NAME:FILE]...
//               [--service KEY=URL]... [--device NAME] [--script "CMD; ..."] [--show SECONDS]
//
// DIR's "orvo.ini" and "mlib.conf" are read as the program reads them (a
// temporary folder by default) and written back at the end, as the program
// does when its session ends; the --list lists join the library after the
// registry's, and "ml.current-list" picks the current list. The window's
// owner prints "owner command ID", the controller window "main command ID";
// --device (e.g. wave_out:null) gives the controller the UI player. The song
// list takes orvo-listview's commands (but show; click ID is a shape here,
// items the shown list's "entry R PATH URL TITLE"). Besides:
//   select NAME | dblclick-tree NAME | rename NAME NEW | splitter DX | resize W H |
//   click ID | search TEXT | search-play TEXT | command ID | block MS |
//   wait-lists N S | wait-search S
//   button ID (a shape pressed and released) | rclick-tree NAME (- for empty space)
// Answers for the next dialog, box or menu (none queued: cancelled, the
// negative answer, dismissed): answer-files P[|P]...|cancel | answer-folder DIR |
//   answer-url TEXT|cancel|browse | answer-box yes|no|cancel|ok | answer-menu ID
// Probes: get KEY | tree | layout | buttons | items.
// List manager: lm-index (waits for the answer) | lm-request I | lm-unsubscribe I.
// Printed as they happen: shown NAME TYPE COUNT, lists-arrived N,
// lists-dropped N, search-result NAME COUNT | none, current-list L, current L R,
// menu window|view|tree with its entries and menu-choice ID, dialog
// files|list|folder|url TITLE, msgbox CAPTION TEXT ANSWER (line breaks as \n),
// trash PATH ok|failed, beep, and the list manager's lm lines. Output is
// UTF-8, tab-separated.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/list_registry.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "core/parse_number.h"
#include "online/list_mnger.h"
#include "online/service_addresses.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/message_beep.h"
#include "platform/msgbox/message_box.h"
#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"
#include "tools/listview/song_list_commands.h"
#include "tools/script_commands.h"
#include "ui/commands/controller_messages.h"
#include "ui/dialogs/open_url_dlg.h"
#include "ui/medialist/frame_media_list.h"
#include "ui/player/ui_player.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;
using namespace tools;
using namespace std::chrono_literals;

namespace {

// Stands in for the main window (owner) or the controller window (main).
class Recorder : public WindowImpl {
public:
    // The pointer is kept, not the text, so it must outlive the window; main passes string
    // literals.
    explicit Recorder(const char* who) : who_(who) {}
    ~Recorder() override { DestroyWindow(); }
    ToolPlayer player;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        switch (msg) {
        case WM_COMMAND:
            // The id is printed and the message ends here, so commands sent to the owner or the
            // controller have no further effect.
            Out({who_, "command", Num(LOWORD(wparam))});
            return 0;
        default: {
            LRESULT result = 0;
            // Everything else is offered to the player first. Its result counts if it took the
            // message; otherwise the default window handling applies.
            return player.Forward(msg, wparam, lparam, &result) ? result : WindowImpl::WindowProc(msg, wparam, lparam);
        }
        }
    }

private:
    const char* who_;
};

// The window's and the list manager's news, printed.
class Watcher : public sigslot::has_slots {
public:
    // Running totals since the start, not flags. The script's wait commands compare them with a
    // number or with an earlier reading, so an event that came before the wait began is not lost.
    std::atomic<int> arrived{0};
    std::atomic<int> searches{0};
    std::atomic<int> indexes{0};

    // Has to be called before the window and the manager have anything to report, since a signal
    // sent earlier is not printed. The connections last until disconnect_all, which main calls
    // before it releases the list manager.
    void Watch(FrameMediaList* frame, online::list_mnger* manager) {
        frame->SignalListShown.connect(this, &Watcher::Shown);
        frame->SignalListsArrived.connect(this, &Watcher::Arrived);
        frame->SignalListsDropped.connect(this, &Watcher::Dropped);
        frame->SignalSearchDone.connect(this, &Watcher::Search);
        manager->SignalAllLists.connect(this, &Watcher::Index);
        manager->SignalListRequested.connect(this, &Watcher::Requested);
        manager->SignalListDone.connect(this, &Watcher::Done);
        manager->SignalUnsubscribeTitle.connect(this, &Watcher::UnsubscribeTitle);
        manager->SignalUnsubscribeIndex.connect(this, &Watcher::UnsubscribeIndex);
        frame->SignalFileTrashed.connect(this, &Watcher::Trashed);
    }
    void Trashed(const std::wstring& path, bool moved) { Out({"trash", Utf8(path), moved ? "ok" : "failed"}); }
    void Shown(IMediaList* list) {
        Out({"shown", Utf8(ListNameCopy(list)), Num(list->GetType()), Num(list->GetCount())});
    }
    void Arrived(int n) {
        Out({"lists-arrived", Num(n)});
        // Adds the number of lists, not 1 per signal: arrivals of 2 and then 3 bring the total to
        // 5. The line is printed before the total changes, so a waiting script does not go on
        // ahead of it.
        arrived += n;
    }
    void Dropped(int n) { Out({"lists-dropped", Num(n)}); }
    // A null list means that the search found nothing. It is counted all the same, or wait-search
    // would run into its time limit on an empty result.
    void Search(IMediaList* list) {
        if (list)
            Out({"search-result", Utf8(ListNameCopy(list)), Num(list->GetCount())});
        else
            Out({"search-result", "none"});
        ++searches;
    }
    void Index(const web::AllLists* index, const std::string&) {
        // A null index stands for a failed request. The counter at the end goes up in this case
        // too, so lm-index stops waiting on failure as well as on success.
        if (!index) {
            Out({"lm", "index", "failed"});
        } else {
            Out({"lm", "index", Num(static_cast<long long>(index->lists.size()))});
            int i = 0;
            for (const web::ListItem& item : index->lists)
                Out({"lm", "entry", Num(i++), Utf8(item.title), item.subscribed ? "1" : "0"});
        }
        ++indexes;  // printed first: lm-index waits for this
    }
    void Requested(int i) { Out({"lm", "requested", Num(i)}); }
    void Done(int i, bool ok) { Out({"lm", "done", Num(i), ok ? "ok" : "failed"}); }
    void UnsubscribeTitle(const std::wstring& title) { Out({"lm", "unsubscribe", Utf8(title)}); }
    void UnsubscribeIndex(int i) { Out({"lm", "unsubscribe-index", Num(i)}); }
};

// Answers the file and folder choosers, the open-URL dialog and the message
// boxes in place of the user, in the order queued, printing each; and prints
// the beeps.
class Answers {
public:
    // The hooks are global and capture this, so the object must stay where it is while they are
    // set. The destructor empties them again, after which no dialog can call into a dead object.
    Answers() {
        SetCommonDialogHook([this](const CommonDialogRequest& request) { return Choose(request); });
        SetMessageBoxHook([this](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
            return Box(text, caption, type);
        });
        SetModalDialogHook([this](HWND dialog) { Drive(dialog); });
        SetBeepHook([](UINT) { Out({"beep"}); });
    }
    ~Answers() {
        SetCommonDialogHook({});
        SetMessageBoxHook({});
        SetModalDialogHook({});
        SetBeepHook({});
    }
    // Scripted answers, taken from the front, one per dialog. The file and folder choosers share
    // files, so their answers must be queued in the order in which the choosers will open.
    std::deque<std::string> files, urls, boxes;

private:
    // Prints the request, then answers it from the files queue. The answer starts out as cancelled
    // and changes to accepted when an entry other than "cancel" is taken.
    std::optional<CommonDialogAnswer> Choose(const CommonDialogRequest& request) {
        const char* kind = request.kind == CommonDialogRequest::kFolder     ? "folder"
                           : request.kind == CommonDialogRequest::kOpenFile ? "list"
                                                                           : "files";
        Out({"dialog", kind, Utf8(request.title)});
        CommonDialogAnswer answer;
        answer.cancelled = true;
        // A colour request is cancelled without taking an entry, so the queued paths stay for the
        // next file or folder chooser.
        if (request.kind == CommonDialogRequest::kColor || files.empty()) return answer;
        const std::string given = files.front();
        files.pop_front();
        if (given == "cancel") return answer;
        answer.cancelled = false;
        // One entry can name several files: "a.mp3|b.mp3" gives two paths. Empty pieces are
        // dropped, and an entry without a bar gives a single path.
        std::istringstream paths(given);
        for (std::string path; std::getline(paths, path, '|');)
            if (!path.empty()) answer.paths.push_back(Wide(path));
        return answer;
    }

    int Box(const wchar_t* text, const wchar_t* caption, UINT type) {
        // The low four bits of a message box type select its set of buttons; the rest holds the
        // icon and other options.
        const UINT buttons = type & 0xF;
        std::string given;
        if (!boxes.empty()) {
            given = boxes.front();
            boxes.pop_front();
        }
        // The answer when nothing is queued: cancel if the box offers it with yes and no, no for a
        // plain yes/no box, and ok for other sets. A queued word replaces it without a check that
        // the box has such a button; an unknown word leaves it as it is.
        int answer = buttons == MB_YESNOCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
        if (given == "yes") answer = IDYES;
        if (given == "no") answer = IDNO;
        if (given == "cancel") answer = IDCANCEL;
        if (given == "ok") answer = IDOK;
        std::string shown = Utf8(text ? text : L"");
        // Keeps the text on one output line by writing each line break as a backslash and an n.
        // The search goes on two places further, after the inserted characters: a break at index 1
        // is replaced and the next search starts at 3.
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 2)) shown.replace(at, 1, "\\n");
        const char* name = answer == IDYES ? "yes" : answer == IDNO ? "no" : answer == IDOK ? "ok" : "cancel";
        Out({"msgbox", Utf8(caption ? caption : L""), shown, name});
        return answer;
    }

    // The open-URL dialog: the text typed and OK, or cancel, or browse.
    void Drive(HWND dialog) {
        // Runs while the modal dialog is open and must end by pressing one of its buttons. With no
        // answer queued, that button is Cancel.
        Out({"dialog", "url", Utf8(GetWindowText(dialog))});
        std::string given = "cancel";
        if (!urls.empty()) {
            given = urls.front();
            urls.pop_front();
        }
        int button = IDCANCEL;
        if (given == "browse") {
            button = COpenURLDlg::kBrowse;
        } else if (given != "cancel") {
            // The address must be in the edit field before OK is sent, since the dialog can read
            // it as soon as the button message arrives.
            SetDlgItemText(dialog, COpenURLDlg::kUrl, Wide(given).c_str());
            button = IDOK;
        }
        // The same message a real button click sends: the button id in the low word and BN_CLICKED
        // in the high word.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(button), BN_CLICKED), 0);
    }
};

// Turns the script's commands into input on the library window, probes of its state, or queued
// answers for later dialogs. The base class holds the command list, and this class supplies Going
// and Command. The pointers are borrowed, so main deletes the script before the objects they refer
// to.
class Script : public ScriptSteps {
public:
    Script(FrameMediaList* frame, Watcher* watcher, MenuAnswers* menus, Answers* answers,
           std::vector<std::string> commands, int show_ms)
        : ScriptSteps(std::move(commands), show_ms),
          frame_(frame),
          watcher_(watcher),
          menus_(menus),
          answers_(answers),
          songs_(frame->hwnd(), GetDlgItem(frame->hwnd(), FrameMediaList::kListControl), &frame->view(), menus) {}

private:
    QWidget* Frame() const { return WidgetOfWindow(frame_->hwnd()); }
    HWND Tree() const { return frame_->tree().hwnd(); }
    // The script can go on while the library window exists; a command may close it.
    bool Going() const override { return IsWindow(frame_->hwnd()); }

    // The first item so labelled, depth first.
    HTREEITEM FindItem(HTREEITEM first, const std::wstring& label) const {
        for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(Tree(), i)) {
            if (TreeView_GetItemText(Tree(), i) == label) return i;
            // An item's children are searched before its next sibling, so of two equal labels the
            // one under the earlier branch wins. A null first child ends the recursion.
            if (HTREEITEM found = FindItem(TreeView_GetChild(Tree(), i), label)) return found;
        }
        return nullptr;
    }

    void PrintTree(HTREEITEM first, int depth) const {
        for (HTREEITEM i = first; i; i = TreeView_GetNextSibling(Tree(), i)) {
            // The depth is 0 for the top items and one more per level, which lets a reader rebuild
            // the tree from flat lines.
            Out({"node", Num(depth), Utf8(TreeView_GetItemText(Tree(), i))});
            PrintTree(TreeView_GetChild(Tree(), i), depth + 1);
        }
    }

    // The item's centre in the tree's viewport, made visible first.
    QPoint ItemPoint(HTREEITEM item) const {
        auto* tree = qobject_cast<QTreeWidget*>(WidgetOfWindow(Tree()));
        // All ancestors are expanded before the rectangle is asked for, as an item inside a closed
        // branch is not laid out on the screen.
        for (HTREEITEM up = TreeView_GetParent(Tree(), item); up; up = TreeView_GetParent(Tree(), up))
            TreeView_Expand(Tree(), up, TVE_EXPAND);
        const RECT rc = TreeView_GetItemRect(Tree(), item, TRUE);
        // The rectangle is in the tree widget's coordinates, but the mouse events go to its
        // viewport, so the viewport's offset is taken off. A rectangle of (10, 20, 50, 36) with
        // the viewport at (1, 1) gives (29, 27).
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - tree->viewport()->pos();
    }

    // Looks for a child window with this id first and for a skin shape second, both in the frame's
    // client coordinates. If neither exists the result is all zeros, which the click command
    // recognises by its missing width.
    RECT ClientRectOf(int id) const {
        RECT rc{0, 0, 0, 0};
        if (HWND child = GetDlgItem(frame_->hwnd(), id)) {
            GetWindowRect(child, &rc);
            POINT a{rc.left, rc.top}, b{rc.right, rc.bottom};
            ScreenToClient(frame_->hwnd(), &a);
            ScreenToClient(frame_->hwnd(), &b);
            rc = RECT{static_cast<LONG>(a.x), static_cast<LONG>(a.y), static_cast<LONG>(b.x), static_cast<LONG>(b.y)};
        } else if (Skin::Shape* shape = frame_->FindShape(id)) {
            rc = shape->rect();
        }
        return rc;
    }

    static void PrintRect(const char* what, const RECT& rc) {
        Out({what, Num(rc.left), Num(rc.top), Num(rc.right), Num(rc.bottom)});
    }

    // Drags with the left button from a client point by (dx, dy) on the screen.
    void Drag(QPoint from, QPoint by) {
        QWidget* w = Frame();
        // The window's position is fixed here as the base of the pointer's path on the screen. The
        // drag may move or resize the window, so each later point is turned back into widget
        // coordinates with the geometry of that moment.
        const QPoint origin = w->geometry().topLeft();
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            // Four equal steps instead of one jump: a drag by (40, 0) passes 10, 20, 30 and 40
            // pixels from the start, so the window sees a moving pointer before the release.
            const QPoint screen = origin + from + by * step / 4;
            QTest::mouseMove(w, screen - w->geometry().topLeft());
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, origin + from + by - w->geometry().topLeft());
    }

    // Returns as soon as the condition holds, at once if it already does, or when the time is up.
    // The waiting runs Qt's event loop in slices of 20 ms; without that, the signals which change
    // the counters could not be delivered to this thread. The last check decides the result.
    bool Wait(int seconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
        return done();
    }

    // Handles the window's own verbs and passes the others on to the song list's commands. It
    // returns false when arguments cannot be read or the named item, shape or menu target does not
    // exist.
    bool Command(const std::string& verb, std::istringstream& in, int* delay) override {
        if (verb == "select" || verb == "dblclick-tree") {
            // The label is the rest of the command, so it may contain spaces.
            HTREEITEM item = FindItem(TreeView_GetRoot(Tree()), Wide(Rest(in)));
            if (!item) return false;
            QWidget* viewport = qobject_cast<QTreeWidget*>(WidgetOfWindow(Tree()))->viewport();
            if (verb == "select")
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
            else
                QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
            return true;
        }
        if (verb == "rename") {
            std::string name, to;
            // The old name is read as one word and the new one as the rest, so an item whose label
            // has a space cannot be named here, while the new label may contain spaces.
            if (!(in >> name)) return false;
            to = Rest(in);
            HTREEITEM item = FindItem(TreeView_GetRoot(Tree()), Wide(name));
            if (!item) return false;
            auto* tree = qobject_cast<QTreeWidget*>(WidgetOfWindow(Tree()));
            // A click on the selected item would start a delayed edit of its own.
            if (TreeView_GetSelection(Tree()) != item)
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
            // The key goes to the tree widget itself, and F2 starts editing its current item,
            // which the click above has set if it was not selected already.
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_F2);
            // The label's editor sits over the item; none when the window refused.
            auto* editor = qobject_cast<QLineEdit*>(tree->indexWidget(tree->currentIndex()));
            if (!editor) {
                Out({"rename", "refused"});
                return true;
            }
            // The old label is selected and deleted first, so the typed text replaces it instead
            // of being added to it.
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            for (QChar c : QString::fromStdString(to)) {
                // The character travels as the event's text and not as a key code, so letters with
                // no Qt key of their own can be typed too.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(editor, &press);
            }
            QTest::keyClick(editor, Qt::Key_Return);
            return true;
        }
        if (verb == "splitter") {
            int dx = 0;
            if (!(in >> dx)) return false;
            // The bar is looked up afresh each time, because an earlier splitter or resize command
            // may have moved it. The drag starts at its centre and is purely horizontal.
            const RECT bar = ClientRectOf(FrameMediaList::kSplitter);
            Drag(QPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2), QPoint(dx, 0));
            return true;
        }
        if (verb == "resize") {
            int w = 0, h = 0;
            if (!(in >> w >> h)) return false;
            RECT client;
            GetClientRect(frame_->hwnd(), &client);
            // Takes hold two pixels inside the bottom right corner and drags by the difference in
            // size. With a client area of 600 by 400, "resize 700 450" drags from (598, 398) by
            // (100, 50). The frame itself does the sizing, so its own limits can give another
            // size.
            Drag(QPoint(client.right - 2, client.bottom - 2),
                 QPoint(w - static_cast<int>(client.right), h - static_cast<int>(client.bottom)));
            return true;
        }
        if (verb == "answer-files" || verb == "answer-folder") {
            // The answer must be queued before the command that opens the dialog, since the hook
            // takes it while that command is still running.
            answers_->files.push_back(Rest(in));
            return true;
        }
        if (verb == "answer-url") {
            answers_->urls.push_back(Rest(in));
            return true;
        }
        if (verb == "answer-box") {
            answers_->boxes.push_back(Rest(in));
            return true;
        }
        if (verb == "rclick-tree") {
            auto* tree = qobject_cast<QTreeWidget*>(WidgetOfWindow(Tree()));
            const std::string name = Rest(in);
            QPoint at(4, tree->viewport()->height() - 4);  // below the items
            if (name != "-") {
                HTREEITEM item = FindItem(TreeView_GetRoot(Tree()), Wide(name));
                if (!item) return false;
                at = ItemPoint(item);
            }
            // The label is set before the click so that it is already there when the menu opens.
            // The count taken next tells afterwards whether one did.
            menus_->LabelNext("tree");
            const int before = menus_->shown();
            // The press and release, then the menu request they make.
            QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
            QApplication::sendEvent(tree->viewport(), &request);
            if (menus_->shown() == before) {
                // No menu opened, so the label is taken back; otherwise it would stay for the next
                // menu, which may be of another kind.
                menus_->LabelNext("");
                Out({"no menu"});
            }
            return true;
        }
        if (verb == "click" || verb == "button") {
            int id = 0;
            if (!(in >> id)) return false;
            const RECT rc = ClientRectOf(id);
            // An empty rectangle means that no child window or shape with this id has any width to
            // click on.
            if (rc.right <= rc.left) return false;
            QTest::mouseClick(Frame(), Qt::LeftButton, Qt::NoModifier,
                              QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
            return true;
        }
        if (verb == "search" || verb == "search-play") {
            // The text is put into the edit field before the button is clicked, so the search that
            // the click starts finds it there.
            SetWindowText(GetDlgItem(frame_->hwnd(), FrameMediaList::kSearchEdit), Wide(Rest(in)).c_str());
            const RECT rc = ClientRectOf(verb == "search" ? FrameMediaList::kSearchButton : FrameMediaList::kSearchPlayButton);
            QTest::mouseClick(Frame(), Qt::LeftButton, Qt::NoModifier,
                              QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
            return true;
        }
        if (verb == "command") {
            int id = 0;
            if (!(in >> id)) return false;
            // Sent, not posted: the handler has finished, including any dialog it opened and had
            // answered, before the next command starts.
            SendMessage(frame_->hwnd(), WM_COMMAND, static_cast<WPARAM>(id), 0);
            return true;
        }
        if (verb == "block") {
            int ms = 0;
            if (!(in >> ms)) return false;
            // Sleeps on the thread that runs the window, so no events are handled meanwhile and
            // work from other threads piles up behind it. The wait commands are different: they
            // keep events flowing.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return true;
        }
        if (verb == "wait-lists") {
            int n = 0, s = 0;
            if (!(in >> n >> s)) return false;
            // N is compared with the total since the program began, not with arrivals after this
            // command. If 2 lists have come and 3 more are expected, N is 5. Running out of time
            // is not reported as a bad command.
            Wait(s, [&] { return watcher_->arrived >= n; });
            return true;
        }
        if (verb == "wait-search") {
            int s = 0;
            if (!(in >> s)) return false;
            // Compares with the count at the last wait-search and not with the present one. If a
            // search finished before this command, searches is 1 against 0 seen and the wait ends
            // at once; the next wait-search then needs a result beyond that.
            const int before = searches_seen_;
            Wait(s, [&] { return watcher_->searches > before; });
            searches_seen_ = watcher_->searches;
            return true;
        }
        if (verb == "get") {
            std::string key;
            if (!(in >> key)) return false;
            ComPtr<IConfig> config;
            GetConfig(config.put());
            const wchar_t* value = config ? config->GetString(Wide(key).c_str()) : nullptr;
            // A setting that is not there prints as an empty value, the same as one set to an
            // empty text.
            Out({"setting", key, value ? Utf8(value) : ""});
            return true;
        }
        if (verb == "tree") {
            PrintTree(TreeView_GetRoot(Tree()), 0);
            return true;
        }
        if (verb == "layout") {
            RECT client;
            GetClientRect(frame_->hwnd(), &client);
            Out({"client", Num(client.right), Num(client.bottom)});
            PrintRect("tree", ClientRectOf(FrameMediaList::kTreeControl));
            PrintRect("list", ClientRectOf(FrameMediaList::kListControl));
            PrintRect("splitter", ClientRectOf(FrameMediaList::kSplitter));
            return true;
        }
        if (verb == "buttons") {
            for (int id : {FrameMediaList::kSearchButton, FrameMediaList::kSearchPlayButton}) {
                Skin::Shape* shape = frame_->FindShape(id);
                // A missing shape prints as "disabled", the same as one that is there but switched
                // off.
                Out({"button", Num(id), shape && shape->IsEnabled() ? "enabled" : "disabled"});
            }
            return true;
        }
        if (verb == "items") {
            IMediaList* list = frame_->view().list();
            // Entries that cannot be read are skipped but keep their number, so R is the position
            // in the list and may have gaps. With no list shown, nothing is printed.
            for (unsigned r = 0; list && r < list->GetCount(); ++r) {
                ComPtr<IMedia> item;
                if (FAILED(list->GetItem(static_cast<int>(r), item.put())) || !item) continue;
                auto text = [](const wchar_t* s) { return Utf8(s ? s : L""); };
                Out({"entry", Num(r), text(item->GetPath()), text(item->GetUrl()), text(item->GetTitle())});
            }
            return true;
        }
        if (verb == "lm-index") {
            // Waits for the answer (10 s at most): the next command may take it.
            const int before = watcher_->indexes;
            online::GetListManager()->request_all_lists(online::ServiceAddress(online::kListIndex) + "xml/list.xml");
            Wait(10, [&] { return watcher_->indexes > before; });
            return true;
        }
        if (verb == "lm-request" || verb == "lm-unsubscribe") {
            int i = 0;
            if (!(in >> i)) return false;
            // The manager's own result decides, so a request it turns down is treated as a failed
            // command.
            if (verb == "lm-request") return online::GetListManager()->request_list(i);
            online::GetListManager()->unsubscribe(i);
            return true;
        }
        // Refused here, before the song list's commands get to see it.
        if (verb == "show") return false;
        return songs_.Run(verb, in, delay);
    }

    FrameMediaList* frame_;
    Watcher* watcher_;
    MenuAnswers* menus_;
    Answers* answers_;
    // Carries out the verbs that Command does not know, on the list control inside the frame.
    SongListCommands songs_;
    // The search count as of the last wait-search, the mark from which the next one waits.
    int searches_seen_ = 0;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-libwin [--theme THEME.conf] [--data DIR] [--list TYPE:NAME:FILE]...\n"
                 "                   [--service KEY=URL]... [--device NAME] [--script \"CMD; ...\"] [--show SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string theme, device, script, data;
    std::vector<ListArgument> lists;
    double show_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but stands last on the line matches no branch and ends in
        // the usage text.
        const bool value = i + 1 < argc;
        const std::string arg = argv[i];
        if (arg == "--theme" && value) {
            theme = argv[++i];
        } else if (arg == "--data" && value) {
            data = argv[++i];
        } else if (arg == "--list" && value) {
            // May be given several times; the lists gather in order and join the library later,
            // once the registry's are loaded.
            if (!ParseListArgument(argv[++i], &lists)) return Usage();
        } else if (arg == "--service" && value) {
            if (!online::OverrideServiceAddress(argv[++i])) return Usage();
        } else if (arg == "--device" && value) {
            device = argv[++i];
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
    // Has to happen before QApplication is built, because Qt picks its platform there. A value
    // already set by the user is kept, and a positive show time leaves the choice to Qt so the
    // window can be seen.
    if (show_seconds <= 0 && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;
    SetResourceFolder(program);

    bool temporary = false;
    if (data.empty()) {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char data_template[] = "/tmp/orvo-libwin-XXXXXX";
        const char* made = mkdtemp(data_template);
        if (!made) return 1;
        data = made;
        temporary = true;
    }
    std::filesystem::create_directories(data);
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // Set before loading, and again afterwards so that a folder stored in the ini file does not
    // replace the one chosen for this run.
    config->SetString(L"run.data", Wide(data).c_str());
    config->Load(Wide(data + "/orvo.ini").c_str());
    config->SetString(L"run.data", Wide(data).c_str());
    ComPtr<Skin::ISkinMgr> skins;
    Skin::GetSkinMgr(skins.put());
    if (!skins || FAILED(skins->LoadTheme(theme.c_str()))) {
        Out({"theme", "failed", theme});
        return 1;
    }
    ComPtr<IMediaLibrary> library = Library();
    // The registry's lists go in first and those from the command line after them. The current
    // index is worked out once both are there, so it can point at either kind.
    LoadListRegistry(config.get(), library.get());
    AddLists(library.get(), lists);
    // The current list, as the controller takes it at start.
    unsigned current = 0;
    // A missing or unreadable number, or one past the end, falls back to the first list: with 3
    // lists, 0 to 2 are kept and 3 becomes 0.
    if (!ReadConfigNumber(config.get(), L"ml.current-list", &current) || current >= library->GetCount()) current = 0;
    library->SetCurrentIndex(static_cast<int>(current));

    Recorder owner("owner"), controller("main");
    RECT place{0, 0, 10, 10};
    if (!owner.Create(L"orvo-libwin.owner", nullptr, L"owner", 0, 0, &place) ||
        !controller.Create(L"orvo-libwin.main", nullptr, L"main", 0, 0, &place))
        return 1;
    if (!device.empty()) controller.player.Start(controller.hwnd(), device);
    EventPrinter printer;
    printer.Advise(library.get());

    auto frame = std::make_unique<FrameMediaList>(owner.hwnd());
    Watcher watcher;
    // Connected before the library window is created, so signals sent during its creation are
    // printed too.
    watcher.Watch(frame.get(), online::GetListManager());
    if (!frame->CreateLibraryWindow(controller.player.get())) return 1;
    RECT client;
    GetClientRect(frame->hwnd(), &client);
    Out({"window", Num(client.right), Num(client.bottom)});

    // Needs the list control's handle, which exists once the library window has been created.
    MenuAnswers menus(GetDlgItem(frame->hwnd(), FrameMediaList::kListControl));
    Answers answers;
    ActionPrinter actions;
    MediaListView::SetActionLog(&actions);
    auto* run = new Script(frame.get(), &watcher, &menus, &answers, SplitCommands(script),
                           static_cast<int>(show_seconds * 1000));
    // Queues the first command; it runs when the loop below starts.
    run->Next(0);
    const int code = loop.Run();
    // The script goes first, as it holds plain pointers to the frame, the watcher and the answer
    // objects.
    delete run;
    // The log is a static pointer to a local object, so it is cleared before that object goes out
    // of scope.
    MediaListView::SetActionLog(nullptr);
    // Closed as the main window closes it, then saved as at the session's end.
    frame->DestroyWindow();
    frame.reset();
    // Cuts the links to the list manager, which outlives the frame and is released further down.
    watcher.disconnect_all();
    printer.Unadvise();
    controller.player.Stop();
    // The lists, the registry and the settings are written after the window is gone, so changes
    // made while it closed are included, and before a temporary folder is removed.
    library->SaveAll(1);
    SaveListRegistry(config.get(), library.get());
    config->Save(Wide(data + "/orvo.ini").c_str());
    online::ReleaseListManager();
    if (temporary) {
        // With an error code passed in, a folder that cannot be removed throws nothing, and the
        // exit code stays the message loop's.
        std::error_code error;
        std::filesystem::remove_all(data, error);
    }
    return code;
}
