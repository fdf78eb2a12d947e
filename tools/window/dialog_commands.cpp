/*
 * Runs script commands against a dialog: it finds controls by id, sends mouse and key events to
 * the Qt widgets behind them, and reports what they show as lines of text. Run reads the arguments
 * and passes most verbs to a method, which looks the control up afresh. Answers for common dialogs
 * are queued ahead by a command and used up when the dialog asks for one. Watched controls keep
 * their last seen text and enabled state, which both change notices and the polling inside waits
 * compare and update.
 */
#include "tools/window/dialog_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/string_conversions.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/controls.h"
#include "platform/window/geometry.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "tools/window/stand_in.h"

using namespace platform;

namespace orvo_window {
namespace {

// The longest a wait may last, in milliseconds, before WaitFor ends the program.
constexpr int kUntilLimitMs = 10000;

// Lower-cased because the callers compare with lower-case literals, whatever case the class was
// registered in. The buffer cuts names at 63 characters.
std::string ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassName(hwnd, name, 64);
    std::string out;
    for (const wchar_t* c = name; *c; ++c) out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return out;
}

// "#32770" is the system's class for dialog boxes, so a child with it is a nested page and not a
// control.
bool IsPage(HWND hwnd) { return ClassOf(hwnd) == "#32770"; }

// Each FindWindowEx call continues after the child it is given; null starts at the first one, and
// a null result ends the walk.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND child = FindWindowEx(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowEx(parent, child, nullptr, nullptr))
        out.push_back(child);
    return out;
}

// The controls of the dialog and of its pages (only shown ones when asked).
void Collect(HWND parent, bool shown_pages_only, std::vector<HWND>* out) {
    for (HWND child : Children(parent)) {
        if (IsPage(child)) {
            // A page is searched but not listed itself. The visibility test is for pages only: a
            // hidden control on a shown page is still collected.
            if (!shown_pages_only || IsWindowVisible(child)) Collect(child, shown_pages_only, out);
        } else {
            out->push_back(child);
        }
    }
}

// Button flavours share one window class, so the style's type bits tell them apart; types not
// named here count as plain buttons. A class not known here is reported by its lower-cased name.
std::string Kind(HWND control) {
    const std::string name = ClassOf(control);
    if (name == "static") return "static";
    if (name == "edit") return "edit";
    if (name == "combobox") return "combo";
    if (name == "listbox" || name == "syslistview32") return "list";
    if (name == "button") {
        switch (static_cast<DWORD>(GetWindowLongPtr(control, GWL_STYLE)) & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX: return "check";
        case BS_AUTORADIOBUTTON: return "radio";
        case BS_GROUPBOX: return "group";
        default: return "button";
        }
    }
    return name;
}

// The whole text must be a number: "12" passes, while "12a" and an empty text clear ok. The value
// returned then means nothing, so callers must test ok.
int Number(const std::string& text, bool* ok) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    *ok = !text.empty() && *end == '\0';
    return static_cast<int>(value);
}

// Takes the remainder of the command with its inner spaces: after the id in "type 5 a b" this
// gives "a b". It is empty when nothing follows.
std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

// Handling Qt events can post further window messages, hence the second pass over the message
// queue.
void Settle() {
    SettleMessageQueue();
    QApplication::processEvents();
    SettleMessageQueue();
}

const char* RequestName(CommonDialogRequest::Kind kind) {
    switch (kind) {
    case CommonDialogRequest::kOpenFiles: return "files";
    case CommonDialogRequest::kOpenFile: return "file";
    case CommonDialogRequest::kFolder: return "folder";
    default: return "color";
    }
}

}  // namespace

// A line feed becomes a backslash and an n, and carriage returns are dropped, so one value stays
// on one output line. Going byte by byte is sound, as no part of a longer UTF-8 sequence equals
// either character. The wait commands compare with this form, so scripts must write line breaks
// the same way.
std::string OneLine(const std::wstring& text) {
    std::string out;
    for (char c : netbase::WideToUtf8(text)) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// The dialog is given as a function and asked for on each use, so it may appear, go or be replaced
// while this object lives.
DialogCommands::DialogCommands(std::function<HWND()> dialog)
    : dialog_(std::move(dialog)), changes_([this](HWND control) { Changed(control); }) {
    // The hook holds this, so the object must stay at its address until the destructor takes the
    // hook away.
    SetCommonDialogHook([this](const CommonDialogRequest& request) { return Answer(request); });
}

// Clears the hook whoever set it, so two of these objects should not overlap: the first to go
// would also end the other's answers.
DialogCommands::~DialogCommands() { SetCommonDialogHook(nullptr); }

// Runs when the program asks for a common dialog. Single and multiple file requests share one
// slot; folders and colours have their own.
std::optional<CommonDialogAnswer> DialogCommands::Answer(const CommonDialogRequest& request) {
    Out(std::string("dialog ") + RequestName(request.kind) + " " + OneLine(request.title));
    std::optional<CommonDialogAnswer>& queued =
        request.kind == CommonDialogRequest::kColor ? color_
        : request.kind == CommonDialogRequest::kFolder ? folder_ : files_;
    CommonDialogAnswer answer;
    answer.cancelled = true;  // nothing queued: the user cancels
    // The slot is emptied as it is read, so one queued answer serves one dialog, and the next of
    // that kind is cancelled unless another is queued.
    if (queued) answer = *std::exchange(queued, std::nullopt);
    return answer;
}

// Searches the shown pages first and then all of them, so when pages reuse an id the visible
// control wins, yet one on a hidden page can still be found. Null when there is no dialog or no
// match.
HWND DialogCommands::Control(int id) const {
    HWND dialog = dialog_ ? dialog_() : nullptr;
    if (!dialog || !IsWindow(dialog)) return nullptr;
    for (bool shown_only : {true, false}) {
        std::vector<HWND> controls;
        Collect(dialog, shown_only, &controls);
        for (HWND control : controls)
            if (GetDlgCtrlID(control) == id) return control;
    }
    return nullptr;
}

// The return value says whether the verb belongs here; ok says whether it worked. That is why bad
// arguments below return true with ok still false.
bool DialogCommands::Run(const std::string& verb, std::istringstream& in, bool* ok) {
    static const char* const kVerbs[] = {"click",  "dclick",        "select",        "check",        "type",
                                         "key",    "focus",         "answer-files",  "answer-folder", "answer-color",
                                         "until",  "watch",         "controls",      "rows",         "geometry",
                                         "until-cell"};
    // Leaves before ok or the stream is touched, so the caller can still offer the command
    // elsewhere. A new verb needs an entry here as well as a branch below.
    if (std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }) == std::end(kVerbs))
        return false;
    *ok = false;
    std::string first;
    if (verb == "controls") {
        Controls();
        *ok = true;
        return true;
    }
    if (verb == "answer-files" || verb == "answer-folder" || verb == "answer-color") {
        const std::string rest = Rest(in);
        // A missing answer is an error; cancelling on purpose takes the word "cancel".
        if (rest.empty()) return true;
        CommonDialogAnswer answer;
        answer.cancelled = rest == "cancel";
        if (!answer.cancelled && verb == "answer-color") {
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(rest.c_str(), &end, 16);
            // Exactly six hex digits, red first: "ff8000" gives red 255, green 128, blue 0. The
            // casts to BYTE cut off the higher colours after each shift.
            if (rest.size() != 6 || *end) return true;
            answer.color = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
        } else if (!answer.cancelled) {
            // Paths are separated by "|" and empty pieces are dropped, so "a||b" queues two. A
            // later answer replaces one of the same kind still waiting.
            std::istringstream paths(rest);
            for (std::string path; std::getline(paths, path, '|');)
                if (!path.empty()) answer.paths.push_back(netbase::Utf8ToWide(path));
        }
        (verb == "answer-files" ? files_ : verb == "answer-folder" ? folder_ : color_) = answer;
        *ok = true;
        return true;
    }
    if (verb == "key") {
        std::string name;
        *ok = (in >> name) && Key(name);
        return true;
    }
    if (verb == "focus") {
        if (!(in >> first)) return true;
        if (first == "none") {
            // Asking for no focus also succeeds when no widget had it.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            *ok = true;
            return true;
        }
        bool number = false;
        HWND control = Control(Number(first, &number));
        // Text without digits reads as 0, which could be a real id, so the number flag is tested
        // and not just the control.
        if (!number || !control) return true;
        SetFocus(control);
        *ok = true;
        return true;
    }
    bool number = false;
    // The remaining verbs start with a control id.
    if (!(in >> first)) return true;
    const int id = Number(first, &number);
    if (!number) return true;
    if (verb == "click") {
        *ok = Click(id);
    } else if (verb == "dclick" || verb == "select") {
        int row = 0;
        *ok = (in >> row) && Row(id, row, verb == "dclick");
    } else if (verb == "check") {
        int on = 0, row = 0;
        HWND control = Control(id);
        if (!(in >> on) || !control) return true;
        // The number already read as on is the row here, and the real setting follows: "check 5 2
        // 1" ticks row 2 of list 5.
        if (ClassOf(control) == "syslistview32") {
            // A row's box: "check ID ROW 0|1".
            row = on;
            if (!(in >> on) || (on != 0 && on != 1)) return true;
            *ok = RowBox(control, row, on == 1);
            return true;
        }
        if (on != 0 && on != 1) return true;
        // A click toggles a check box, so it is sent only when the state differs from the one
        // asked for.
        const bool checked = SendMessage(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        *ok = checked == (on == 1) || Click(id);
    } else if (verb == "type") {
        *ok = Type(id, Rest(in));
    } else if (verb == "until") {
        *ok = Until(id, Rest(in));
    } else if (verb == "until-cell") {
        int row = 0, column = 0;
        *ok = (in >> row >> column) && UntilCell(id, row, column, Rest(in));
    } else if (verb == "watch") {
        HWND control = Control(id);
        if (!control) return true;
        // Stores the present state as the starting point without printing it; only later
        // differences are reported. Watching an id again starts over from its current state.
        watched_[id] = Watched{control, OneLine(GetWindowText(control)), IsWindowEnabled(control) != FALSE};
        *ok = true;
    } else if (verb == "rows") {
        *ok = Rows(id);
    } else if (verb == "geometry") {
        *ok = Geometry(id);
    }
    return true;
}

// True means the click was delivered, not that it had an effect. It fails when the control or its
// widget is not found.
bool DialogCommands::Click(int id) {
    HWND control = Control(id);
    QWidget* widget = control ? WidgetOfWindow(control) : nullptr;
    if (!widget) return false;
    QPoint at = widget->rect().center();
    // A check mark answers only on its box and its label, which start at the left.
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) at = QPoint(8, widget->height() / 2);
    // A scroll area takes the mouse on its viewport, a separate child widget, so both target and
    // position change.
    if (auto* view = qobject_cast<QAbstractScrollArea*>(widget)) {
        widget = view->viewport();
        at = widget->rect().center();
    }
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

bool DialogCommands::RowBox(HWND list, int row, bool on) {
    auto* table = qobject_cast<QTableView*>(WidgetOfWindow(list));
    const int state = ListView_GetCheckState(list, row);
    // A negative state stands for a row without a box. Such rows, rows out of range and controls
    // that are not tables are refused.
    if (!table || row < 0 || row >= ListView_GetItemCount(list) || state < 0) return false;
    if ((state == 1) == on) return true;
    // Scrolling comes first, as it moves the cell that is measured next.
    SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    // The box sits at the left of the row's first cell.
    const RECT cell = ListView_GetSubItemRect(list, row, 0, LVIR_LABEL);
    // Aims 9 pixels in from the cell's left edge and half way down. A cell with left 0, top 20 and
    // bottom 38 gives (9, 29); if the viewport starts at (0, 24), below a header, the click lands
    // on its point (9, 5).
    const QPoint box(cell.left + 9, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box - table->viewport()->pos());
    return true;
}

// Picks a row by index, counted from 0. A row of -1 takes the selection away in lists; combo boxes
// refuse it, as they refuse double clicks.
bool DialogCommands::Row(int id, int row, bool twice) {
    HWND control = Control(id);
    QWidget* widget = control ? WidgetOfWindow(control) : nullptr;
    if (!widget) return false;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (twice || row < 0 || row >= combo->count()) return false;
        combo->setCurrentIndex(row);
        // Qt sends activated only when the user picks an item, not for setCurrentIndex, so it is
        // raised here for code that listens to it.
        Q_EMIT combo->activated(row);
        return true;
    }
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (row == -1 && !twice) {
        // Ctrl+click on the selected row takes its selection away.
        modifiers = Qt::ControlModifier;
        if (auto* list = qobject_cast<QListWidget*>(widget))
            row = list->currentRow();
        else
            row = ListView_GetNextItem(control, -1, LVNI_SELECTED);
        // With nothing selected there is no row to Ctrl+click, and the command fails.
        if (row < 0) return false;
    }
    QRect place;
    QWidget* viewport = nullptr;
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (row < 0 || row >= list->count()) return false;
        // The item's rectangle depends on the scroll position, so the row is brought into view
        // before it is measured.
        list->scrollToItem(list->item(row));
        place = list->visualItemRect(list->item(row));
        viewport = list->viewport();
    } else if (auto* table = qobject_cast<QTableView*>(widget)) {
        if (row < 0 || row >= ListView_GetItemCount(control)) return false;
        SendMessage(control, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        const RECT rc = ListView_GetSubItemRect(control, row, 0, LVIR_LABEL);
        // The rectangle is relative to the list, but the click goes to its viewport, so the
        // viewport's offset is taken off.
        place = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top).translated(-table->viewport()->pos());
        viewport = table->viewport();
    } else {
        return false;
    }
    if (twice)
        QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, place.center());
    else
        QTest::mouseClick(viewport, Qt::LeftButton, modifiers, place.center());
    return true;
}

bool DialogCommands::Type(int id, const std::string& text) {
    HWND control = Control(id);
    QWidget* widget = control ? WidgetOfWindow(control) : nullptr;
    if (!widget) return false;
    SetFocus(control);
    // Selecting the old text makes the first typed character replace it. With an empty text
    // nothing is typed, and the old content stays, selected.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
    const QString typed = QString::fromUtf8(text.c_str());
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed[i];
        // Printable ASCII, space to tilde, goes in as ordinary key clicks; the rest is sent below
        // as key events that carry the text.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
            continue;
        }
        // A character no key names arrives as an input method would bring it.
        QString piece(c);
        // A character beyond 16 bits takes two QChars; both go into one event, and the extra step
        // of i keeps the second from being sent again.
        if (c.isHighSurrogate() && i + 1 < typed.size()) piece += typed[++i];
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, piece);
        QApplication::sendEvent(widget, &release);
    }
    return true;
}

// Knows three key names; any other fails without sending anything.
bool DialogCommands::Key(const std::string& name) {
    Qt::Key key;
    if (name == "Enter")
        key = Qt::Key_Return;
    else if (name == "Escape")
        key = Qt::Key_Escape;
    else if (name == "Tab")
        key = Qt::Key_Tab;
    else
        return false;
    // The dialog's own focus, whether or not its window is the active one.
    HWND dialog = dialog_ ? dialog_() : nullptr;
    QWidget* surface = dialog ? WidgetOfWindow(dialog) : nullptr;
    if (!surface) return false;
    // A window remembers its focus widget while inactive. Without one the key goes to the dialog
    // itself.
    QWidget* target = surface->focusWidget() ? surface->focusWidget() : surface;
    QTest::keyClick(target, key);
    return true;
}

// The control is looked up on each try, so it may appear during the wait. The found flag separates
// a missing control from one with empty text, which matters when the script waits for an empty
// text.
bool DialogCommands::Until(int id, const std::string& text) {
    return WaitFor(id, text, [this, id](bool* found) {
        HWND control = Control(id);
        *found = control != nullptr;
        return control ? OneLine(GetWindowText(control)) : std::string();
    });
}

bool DialogCommands::UntilCell(int id, int row, int column, const std::string& text) {
    return WaitFor(id, text, [this, id, row, column](bool* found) {
        // The row may not exist yet; until it does, the wait goes on, even for an empty text.
        HWND control = Control(id);
        *found = control && row >= 0 && row < ListView_GetItemCount(control);
        return *found ? OneLine(ListView_GetItemText(control, row, column)) : std::string();
    });
}

// Returns only on success: at the limit it prints the last text seen and exits with code 1, so
// later commands do not run. The test comes before the clock, so a text that already matches needs
// no wait and one that arrives late still counts.
bool DialogCommands::WaitFor(int id, const std::string& text, const std::function<std::string(bool*)>& now) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool found = false;
        const std::string shown = now(&found);
        if (found && shown == text) return true;
        if (timer.elapsed() >= kUntilLimitMs) {
            Out("timeout " + std::to_string(id) + " " + shown);
            std::exit(1);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        Settle();
        // Lets changes to watched controls be reported while the script waits for something else.
        Poll();
    }
}

// Looks controls up by id again, so one that was recreated is picked up and its new handle stored.
// One that is missing keeps its last state for a later comparison.
void DialogCommands::Poll() {
    for (auto& [id, seen] : watched_)
        if (HWND control = Control(id)) Report(id, control, &seen);
}

// Matches by the stored handle, so a notice from a recreated control is passed over until Poll has
// taken up its new handle.
void DialogCommands::Changed(HWND control) {
    for (auto& [id, seen] : watched_)
        if (seen.control == control) Report(id, control, &seen);
}

// Prints just what differs and then stores the new state, so a change noticed by both Changed and
// Poll is printed once.
void DialogCommands::Report(int id, HWND control, Watched* seen) {
    const std::string text = OneLine(GetWindowText(control));
    const bool enabled = IsWindowEnabled(control) != FALSE;
    if (text != seen->text) Out("text " + std::to_string(id) + " " + text);
    if (enabled != seen->enabled) Out("enabled " + std::to_string(id) + " " + (enabled ? "1" : "0"));
    *seen = Watched{control, text, enabled};
}

void DialogCommands::Controls() {
    HWND dialog = dialog_ ? dialog_() : nullptr;
    if (!dialog || !IsWindow(dialog)) return;
    std::vector<HWND> controls;
    Collect(dialog, true, &controls);
    // Sorted by id for a steady order; controls that share an id keep the order they were
    // collected in.
    std::stable_sort(controls.begin(), controls.end(),
                     [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    for (HWND control : controls) {
        const std::string kind = Kind(control);
        std::string line = "control " + std::to_string(GetDlgCtrlID(control)) + " " + kind +
                           (IsWindowEnabled(control) ? " enabled" : " disabled") +
                           (IsWindowVisible(control) ? " visible" : " hidden");
        std::wstring text = GetWindowText(control);
        if (kind == "check" || kind == "radio") {
            line += SendMessage(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? " checked" : " unchecked";
        } else if (kind == "combo") {
            const LRESULT row = SendMessage(control, CB_GETCURSEL, 0, 0);
            line += " " + std::to_string(row);
            // A selected combo row shows its item's text; without a selection the row is negative
            // and the window text stays.
            if (row >= 0) {
                // One place more than the length, for the terminating null; the resize then cuts
                // the string to the characters copied. A text of 3 uses 4 places and ends as 3.
                std::wstring item(static_cast<size_t>(SendMessage(control, CB_GETLBTEXTLEN, row, 0)) + 1, L'\0');
                item.resize(static_cast<size_t>(SendMessage(control, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(item.data()))));
                text = item;
            }
        }
        Out(line + " " + OneLine(text));
    }
}

// Gathers all rows first, so the count can be printed ahead of them, and a control of another
// class fails without output.
bool DialogCommands::Rows(int id) {
    HWND control = Control(id);
    if (!control) return false;
    const std::string kind = ClassOf(control);
    std::vector<std::vector<std::wstring>> rows;
    if (kind == "syslistview32") {
        HWND header = reinterpret_cast<HWND>(SendMessage(control, LVM_GETHEADER, 0, 0));
        // The header knows the number of columns; a list without one, or with an empty one, is
        // read as a single column.
        const int columns = header ? static_cast<int>(SendMessage(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
        for (int r = 0; r < ListView_GetItemCount(control); ++r) {
            rows.emplace_back();
            // A row with a box says first whether it is ticked.
            if (const int box = ListView_GetCheckState(control, r); box >= 0)
                rows.back().push_back(box ? L"checked" : L"unchecked");
            for (int c = 0; c < std::max(columns, 1); ++c) rows.back().push_back(ListView_GetItemText(control, r, c));
        }
    } else if (kind == "listbox" || kind == "combobox") {
        // List boxes and combo boxes answer the same three questions through different messages,
        // so one loop serves both.
        const bool list = kind == "listbox";
        const auto count = SendMessage(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
        for (LRESULT r = 0; r < count; ++r) {
            std::wstring text(static_cast<size_t>(SendMessage(control, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, r, 0)) + 1,
                              L'\0');
            text.resize(static_cast<size_t>(
                SendMessage(control, list ? LB_GETTEXT : CB_GETLBTEXT, r, reinterpret_cast<LPARAM>(text.data()))));
            rows.push_back({text});
        }
    } else {
        return false;
    }
    Out("rows " + std::to_string(id) + " " + std::to_string(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line = "row " + std::to_string(id) + " " + std::to_string(r);
        for (const std::wstring& cell : rows[r]) line += " " + OneLine(cell);
        Out(line);
    }
    return true;
}

bool DialogCommands::Geometry(int id) {
    HWND control = Control(id);
    HWND dialog = dialog_ ? dialog_() : nullptr;
    if (!control || !dialog) return false;
    RECT r{};
    GetWindowRect(control, &r);
    // Both corners are turned from screen into dialog client coordinates, so the result does not
    // depend on where the dialog stands. With the client area at (100, 200), a control from (110,
    // 220) to (190, 240) prints as 10 20 90 40.
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(dialog, &corners[0]);
    ScreenToClient(dialog, &corners[1]);
    Out("geometry " + std::to_string(id) + " " + std::to_string(corners[0].x) + " " + std::to_string(corners[0].y) +
        " " + std::to_string(corners[1].x) + " " + std::to_string(corners[1].y));
    return true;
}

}  // namespace orvo_window
