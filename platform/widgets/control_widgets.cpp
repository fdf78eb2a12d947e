/*
 * Puts Qt widgets behind windows of the static, button, combo box, list box and dialog classes, so
 * that code written for control messages and WM_COMMAND drives them. Messages sent to a control
 * reach ControlProc, which finds the widget and calls its Control; the user's actions go the other
 * way, from a Qt signal or event through Command to the parent window. Keys pass the window
 * procedure before Qt acts on them, and a thread-local flag carries the answer back.
 * RegisterDialogControls ties each class name to its widget factory, so it has to run before such
 * windows are created.
 */
#include "platform/widgets/control_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <utility>

#include "platform/widgets/widget_windows.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"

namespace platform::widgets_detail {
namespace {

// Set by the class procedure when a key handed to the window procedure
// reached it: no subclass kept the key, so Qt handles it.
thread_local bool g_key_reached_class = false;

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

// Copies text with its terminating zero into a caller's buffer the control
// messages do not size (as the control messages of the system do not).
LRESULT CopyOut(const QString& text, LPARAM buffer) {
    // The result is the length without the zero, while one element more is written: "abc" returns
    // 3 and fills 4, so the caller's buffer needs room for length + 1. A null buffer is skipped
    // and still gives the length.
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    const std::wstring wide = text.toStdWString();
    if (out) std::copy_n(wide.c_str(), wide.size() + 1, out);
    return static_cast<LRESULT>(wide.size());
}

// A Qt widget as a control: keys and focus changes pass the window first.
template <class Base>
class QtControl : public Base, public ControlWidget {
public:
    QtControl(HWND hwnd, QWidget* parent) : Base(parent), ControlWidget(hwnd) {}
    QWidget* AsWidget() override { return this; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // When the window keeps the key, the Qt base never sees it. A key that the base then
        // ignores travels on to the parent widget, which is how Enter and Escape arrive at
        // DialogWidget::keyPressEvent.
        if (KeyThroughWindow(event)) Base::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        // The window hears of the change before the Qt base class acts on it.
        FocusThroughWindow(true);
        Base::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        FocusThroughWindow(false);
        Base::focusOutEvent(event);
    }
};

class StaticWidget : public QtControl<QLabel> {
public:
    StaticWidget(HWND hwnd, QWidget* parent) : QtControl(hwnd, parent) {
        // Left to detect the format itself, QLabel would render text that looks like markup as
        // rich text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        Qt::Alignment align = Qt::AlignLeft;
        // Only the two low style bits choose the alignment; a value other than center or right
        // stays left.
        if ((window_style() & 0x3) == SS_CENTER) align = Qt::AlignHCenter;
        if ((window_style() & 0x3) == SS_RIGHT) align = Qt::AlignRight;
        setAlignment(align | Qt::AlignTop);
        setText(Text(GetWindowText(hwnd)));
    }
    void TextChanged(const std::wstring& text) override { setText(Text(text)); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // The release must happen inside the label, so pressing on it and dragging away before
        // letting go sends nothing.
        if ((window_style() & SS_NOTIFY) && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Command(STN_CLICKED);
    }
};

class PushWidget : public QtControl<QPushButton> {
public:
    PushWidget(HWND hwnd, QWidget* parent) : QtControl(hwnd, parent) {
        setText(Text(GetWindowText(hwnd)));
        // Enter is left to the dialog: with auto default on, a focused QPushButton would click
        // itself before DialogWidget could choose the button.
        setAutoDefault(false);
        QObject::connect(this, &QPushButton::clicked, this, [this] { Command(BN_CLICKED); });
    }
    // The type is a value within the masked bits and not a flag, so it is compared whole.
    // EnterCommand uses this to find the button that Enter stands for.
    bool is_default() const { return (window_style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
    void TextChanged(const std::wstring& text) override { setText(Text(text)); }
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) override {
        if (msg != BM_CLICK) return ControlWidget::Control(msg, wparam, lparam, handled);
        *handled = true;
        // click() emits the same signal as the mouse does, so the parent gets its BN_CLICKED
        // through the connection made in the constructor. A disabled button takes the message and
        // does nothing.
        if (isEnabled()) click();
        return 0;
    }
};

// Check boxes and radio buttons: BM_SETCHECK changes the mark quietly, a
// click (the user's or BM_CLICK) flips it and tells the parent.
template <class Base>
class CheckableWidget : public QtControl<Base> {
public:
    CheckableWidget(HWND hwnd, QWidget* parent) : QtControl<Base>(hwnd, parent) {
        this->setText(Text(GetWindowText(hwnd)));
        // The signal is clicked and not toggled, because setChecked emits only the latter; this is
        // what keeps BM_SETCHECK from telling the parent.
        QObject::connect(this, &Base::clicked, this, [this] { this->Command(BN_CLICKED); });
    }
    void TextChanged(const std::wstring& text) override { this->setText(Text(text)); }
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) override {
        *handled = true;
        switch (msg) {
        case BM_GETCHECK:
            return this->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            this->setChecked(wparam == BST_CHECKED);
            return 0;
        case BM_CLICK:
            if (this->isEnabled()) this->click();
            return 0;
        default:
            // The base call overwrites *handled, so the true set at the top holds only for the
            // messages listed here.
            return ControlWidget::Control(msg, wparam, lparam, handled);
        }
    }
};

class GroupWidget : public QtControl<QGroupBox> {
public:
    GroupWidget(HWND hwnd, QWidget* parent) : QtControl(hwnd, parent) {
        setTitle(Text(GetWindowText(hwnd)));
        setFocusPolicy(Qt::NoFocus);
        // A frame drawn around its siblings, never in their way.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Moves the frame to the bottom of the stacking order, so that siblings lying inside it
        // are painted over it.
        lower();
    }
    void TextChanged(const std::wstring& text) override { setTitle(Text(text)); }
};

class ComboWidget : public QtControl<QComboBox> {
public:
    ComboWidget(HWND hwnd, QWidget* parent) : QtControl(hwnd, parent) {
        // Only the user's choice is news; CB_SETCURSEL is quiet.
        QObject::connect(this, &QComboBox::activated, this, [this] { Command(CBN_SELCHANGE); });
    }
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) override {
        *handled = true;
        // Callers pass -1 as an unsigned WPARAM; the cast turns it back into -1, which the range
        // checks below rely on. Messages that carry no row ignore the value.
        const int row = static_cast<int>(wparam);
        switch (msg) {
        case CB_ADDSTRING:
            addItem(Text(lparam ? reinterpret_cast<const wchar_t*>(lparam) : L""));
            return count() - 1;
        case CB_INSERTSTRING: {
            // A row outside the list means the end: with 3 items, -1 and 7 both insert at 3, while
            // 2 inserts before the last item.
            const int at = row < 0 || row > count() ? count() : row;
            insertItem(at, Text(lparam ? reinterpret_cast<const wchar_t*>(lparam) : L""));
            return at;
        }
        case CB_DELETESTRING:
            if (row < 0 || row >= count()) return CB_ERR;
            removeItem(row);
            // The result is the number of rows left, so removing the only row returns 0 and not an
            // error.
            return count();
        case CB_GETCOUNT:
            return count();
        case CB_GETCURSEL:
            return currentIndex() < 0 ? CB_ERR : currentIndex();
        case CB_SETCURSEL:
            if (row < 0 || row >= count()) {
                // An invalid row clears the selection and also returns CB_ERR, so a caller that
                // passes -1 to clear it gets CB_ERR although the clearing worked.
                setCurrentIndex(-1);
                return CB_ERR;
            }
            setCurrentIndex(row);
            return row;
        case CB_RESETCONTENT:
            clear();
            return 0;
        case CB_GETLBTEXTLEN:
            // The length is counted after conversion to wchar_t, the unit CopyOut writes. QString
            // counts UTF-16 units, so its own size can differ where wchar_t is wider.
            return row < 0 || row >= count() ? CB_ERR : static_cast<LRESULT>(itemText(row).toStdWString().size());
        case CB_GETLBTEXT:
            return row < 0 || row >= count() ? CB_ERR : CopyOut(itemText(row), lparam);
        default:
            return ControlWidget::Control(msg, wparam, lparam, handled);
        }
    }
};

class ListBoxWidget : public QtControl<QListWidget> {
public:
    ListBoxWidget(HWND hwnd, QWidget* parent) : QtControl(hwnd, parent) {
        // currentRowChanged fires for the program's changes as well as the user's, unlike the
        // combo box's activated; hence the quiet_ check.
        QObject::connect(this, &QListWidget::currentRowChanged, this, [this] {
            if (!quiet_ && (window_style() & LBS_NOTIFY)) Command(LBN_SELCHANGE);
        });
        QObject::connect(this, &QListWidget::itemDoubleClicked, this, [this] {
            // No quiet_ check is needed here, since a double click comes from the user and not
            // from a change of rows.
            if (window_style() & LBS_NOTIFY) Command(LBN_DBLCLK);
        });
    }
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) override {
        *handled = true;
        const int row = static_cast<int>(wparam);
        switch (msg) {
        case LB_ADDSTRING:
            addItem(Text(lparam ? reinterpret_cast<const wchar_t*>(lparam) : L""));
            return count() - 1;
        case LB_INSERTSTRING: {
            const int at = row < 0 || row > count() ? count() : row;
            insertItem(at, Text(lparam ? reinterpret_cast<const wchar_t*>(lparam) : L""));
            return at;
        }
        case LB_DELETESTRING: {
            if (row < 0 || row >= count()) return LB_ERR;
            // Removing the current row makes Qt choose another one and emit the signal during the
            // call, so the flag has to cover the whole removal.
            quiet_ = true;
            // takeItem gives up ownership of the item, so it must be deleted here.
            delete takeItem(row);
            quiet_ = false;
            return count();
        }
        case LB_RESETCONTENT:
            quiet_ = true;
            clear();
            quiet_ = false;
            return 0;
        case LB_GETCOUNT:
            return count();
        case LB_GETCURSEL:
            return currentRow() < 0 ? LB_ERR : currentRow();
        case LB_SETCURSEL:
            quiet_ = true;
            // An invalid row becomes -1, which leaves no current row; the return below tests the
            // original row again to report LB_ERR for it.
            setCurrentRow(row < 0 || row >= count() ? -1 : row);
            quiet_ = false;
            return row < 0 || row >= count() ? LB_ERR : row;
        case LB_GETTEXTLEN:
            return row < 0 || row >= count() ? LB_ERR : static_cast<LRESULT>(item(row)->text().toStdWString().size());
        case LB_GETTEXT:
            return row < 0 || row >= count() ? LB_ERR : CopyOut(item(row)->text(), lparam);
        default:
            return ControlWidget::Control(msg, wparam, lparam, handled);
        }
    }

private:
    bool quiet_ = false;  // the program changes the rows: no LBN_SELCHANGE
};

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Arriving here means that no subclass procedure stopped the key. Nothing is done with it but
    // to set the flag, which KeyThroughWindow reads once its SendMessage returns.
    if (msg == WM_KEYDOWN) {
        g_key_reached_class = true;
        return 0;
    }
    // A window with no control widget gives a null cast and falls through to DefWindowProc, as
    // does a message that the widget leaves unhandled.
    if (auto* control = dynamic_cast<ControlWidget*>(FindWindowWidget(hwnd))) {
        bool handled = false;
        const LRESULT result = control->Control(msg, wparam, lparam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

// Shows and enables the new widget as the window's style says.
WindowWidget* Placed(WindowWidget* window, HWND hwnd) {
    // Visibility is set explicitly because Qt keeps a child hidden if it is created after its
    // parent was shown.
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    window->AsWidget()->setEnabled(!(style & WS_DISABLED));
    window->AsWidget()->setVisible(style & WS_VISIBLE);
    return window;
}

WindowWidget* MakeStatic(HWND hwnd, QWidget* parent) { return Placed(new StaticWidget(hwnd, parent), hwnd); }
WindowWidget* MakeCombo(HWND hwnd, QWidget* parent) { return Placed(new ComboWidget(hwnd, parent), hwnd); }
WindowWidget* MakeListBox(HWND hwnd, QWidget* parent) { return Placed(new ListBoxWidget(hwnd, parent), hwnd); }

WindowWidget* MakeButton(HWND hwnd, QWidget* parent) {
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    WindowWidget* widget = nullptr;
    switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: widget = new CheckableWidget<QCheckBox>(hwnd, parent); break;
    case BS_AUTORADIOBUTTON: widget = new CheckableWidget<QRadioButton>(hwnd, parent); break;
    case BS_GROUPBOX: widget = new GroupWidget(hwnd, parent); break;
    // Types not listed become push buttons, BS_DEFPUSHBUTTON among them; PushWidget tells that one
    // apart through is_default.
    default: widget = new PushWidget(hwnd, parent); break;
    }
    return Placed(widget, hwnd);
}

WindowWidget* MakeDialog(HWND hwnd, QWidget* parent) {
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    // Without a parent widget even a WS_CHILD dialog becomes a top-level one. Only the embedded
    // kind is enabled and shown here from its style; a top-level dialog is returned still hidden.
    const bool child = (style & WS_CHILD) && parent;
    auto* dialog = new DialogWidget(hwnd, parent, child);
    if (child) Placed(dialog, hwnd);
    return dialog;
}

// The window class and the widget factory must be registered under the same name, since one
// supplies the procedure and the other the widget for the same window.
void RegisterControl(const wchar_t* name, ControlWidgetFactory factory) {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &ControlProc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    RegisterControlWidget(name, factory);
}

}  // namespace

void RegisterDialogControls() {
    RegisterControl(WC_STATIC, &MakeStatic);
    RegisterControl(WC_BUTTON, &MakeButton);
    RegisterControl(WC_COMBOBOX, &MakeCombo);
    RegisterControl(WC_LISTBOX, &MakeListBox);
    // The dialog class itself belongs to the dialogs' own procedure.
    RegisterControlWidget(WC_DIALOG, &MakeDialog);
}

// ---- controls ---------------------------------------------------------------

ControlWidget::ControlWidget(HWND hwnd)
    : hwnd_(hwnd), style_(static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE))) {}

// The fallback for the controls' own Control methods: font messages are answered here, and for
// others *handled becomes false so that ControlProc goes on to DefWindowProc.
LRESULT ControlWidget::Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    LRESULT result = 0;
    *handled = FontMessage(msg, wparam, lparam, &result);
    return result;
}

// Sends synchronously, so the parent's handler has finished, and may have destroyed this control,
// when the call returns. The id is cut to 16 bits: -1 arrives as 65535. Without a parent or a live
// window nothing is sent.
void ControlWidget::Command(UINT code) const {
    HWND parent = GetParent(hwnd_);
    if (!parent || !IsWindow(hwnd_)) return;
    const auto id = static_cast<uint16_t>(GetDlgCtrlID(hwnd_));
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, static_cast<uint16_t>(code)), reinterpret_cast<LPARAM>(hwnd_));
}

// Returns true when Qt should handle the key. The flag is cleared before the send so that an older
// key cannot count; if the class procedure is reached it turns true and the key passes on. If a
// subclass keeps the key, the flag stays false and the event is accepted, so it does not reach the
// dialog either.
bool ControlWidget::KeyThroughWindow(QKeyEvent* event) {
    NoteModifiers(event->modifiers());
    const WPARAM vk = VirtualKeyOf(event->key());
    if (!vk) return true;  // keys the window could not name
    if (!IsWindow(hwnd_)) return false;
    g_key_reached_class = false;
    SendMessage(hwnd_, WM_KEYDOWN, vk, KeyLParam(event->modifiers()));
    // The handler may have destroyed the window, so it is checked again before Qt is allowed to go
    // on with the key. The exchange also leaves the flag cleared for the next one.
    const bool pass = std::exchange(g_key_reached_class, false) && IsWindow(hwnd_);
    if (!pass) event->accept();
    return pass;
}

void ControlWidget::FocusThroughWindow(bool gained) {
    if (IsWindow(hwnd_)) SendMessage(hwnd_, gained ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

// ---- dialogs ----------------------------------------------------------------

DialogWidget::DialogWidget(HWND hwnd, QWidget* parent, bool child)
    : QWidget(child ? parent : nullptr, child ? Qt::Widget : Qt::Dialog), hwnd_(hwnd), child_(child) {
    setAutoFillBackground(true);
    if (!child) setWindowTitle(Text(GetWindowText(hwnd)));
}

void DialogWidget::ApplyGeometry(const QRect& rect) {
    // setGeometry can raise move and resize events before it returns; the flag stops SyncRecord
    // from writing them back into the window record while a rectangle is being applied.
    applying_ = true;
    setGeometry(rect);
    applying_ = false;
}

void DialogWidget::SyncRecord() {
    if (applying_) return;
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_);
    if (!window) return;
    const QRect g = geometry();
    // The right and bottom edges are exclusive: x 10 with width 300 gives 310, whereas
    // QRect::right() would give 309.
    window->rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void DialogWidget::moveEvent(QMoveEvent*) { SyncRecord(); }
void DialogWidget::resizeEvent(QResizeEvent*) { SyncRecord(); }

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The dialog decides: WM_CLOSE asks it as Escape would.
    event->ignore();
    // Qt keeps a widget open when its close event is ignored, so it goes away only if the window
    // procedure acts on WM_CLOSE.
    if (IsWindow(hwnd_)) SendMessage(hwnd_, WM_CLOSE, 0, 0);
}

int DialogWidget::EnterCommand(HWND* control) const {
    *control = nullptr;
    // The search goes through all depths, so a default button on an embedded page counts too; the
    // first match wins.
    for (PushWidget* button : findChildren<PushWidget*>()) {
        if (button->is_default() && IsWindow(button->hwnd())) {
            *control = button->hwnd();
            break;
        }
    }
    if (!*control) *control = GetDlgItem(hwnd_, IDOK);
    // Zero tells the caller to send nothing. A disabled default button therefore blocks Enter and
    // does not fall back to IDOK.
    if (*control && !IsWindowEnabled(*control)) return 0;
    // With neither a default button nor an IDOK control the result is still IDOK, with a null
    // control, so a dialog without buttons can be confirmed.
    return *control ? GetDlgCtrlID(*control) : IDOK;
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
    // A page leaves Enter and Escape to the dialog that holds it.
    if (child_ || !IsWindow(hwnd_)) {
        // An ignored key event is passed by Qt to the parent widget, which brings it to the outer
        // dialog.
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A focused push button takes precedence over the default one. Its click goes through
        // Command to the button's own parent, which may be a page and not this dialog. If it is
        // disabled, Enter does nothing.
        if (auto* button = dynamic_cast<PushWidget*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            if (button->isEnabled()) button->click();
            return;
        }
        HWND control = nullptr;
        if (const int id = EnterCommand(&control))
            SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(control));
        return;
    }
    case Qt::Key_Escape: {
        HWND cancel = GetDlgItem(hwnd_, IDCANCEL);
        // A disabled cancel button blocks Escape, but a missing one does not: IDCANCEL is then
        // sent with a null control handle.
        if (cancel && !IsWindowEnabled(cancel)) return;
        SendMessage(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace platform::widgets_detail
