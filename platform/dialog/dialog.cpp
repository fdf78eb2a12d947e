/*
 * Builds windows from a DialogTemplate and runs them as modal dialogs, modeless dialogs or child
 * pages. DoModal, Create and CreateChild all go through Build, which makes the window and its
 * controls and then sends WM_INITDIALOG. Messages reach WindowProc, which asks DialogProc first
 * and supplies the usual answers for what it leaves alone. EndDialog and OnFinalMessage set ended_
 * and call quit_loop_, which is how a running DoModal learns that it is over. Handlers can end or
 * destroy the dialog at nearly any step, hence the repeated checks of ended_ and IsWindow.
 */
#include "platform/dialog/dialog.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <utility>

#include "platform/widgets/screen_area.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/list_view.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"

namespace platform {
namespace {

ModalDialogHook& Hook() {
    static auto* hook = new ModalDialogHook;  // for the whole run
    return *hook;
}

struct KindClass {
    const wchar_t* name;
    DWORD style;
};

// Gives the window class and base styles of a kind; Build adds the item's own style to them.
KindClass ClassOf(const DialogItem& item) {
    switch (item.kind) {
    case DialogItem::kStatic: return {WC_STATIC, SS_LEFT};
    case DialogItem::kEdit: return {WC_EDIT, WS_TABSTOP | ES_AUTOHSCROLL};
    case DialogItem::kButton: return {WC_BUTTON, WS_TABSTOP | BS_PUSHBUTTON};
    case DialogItem::kDefButton: return {WC_BUTTON, WS_TABSTOP | BS_DEFPUSHBUTTON};
    case DialogItem::kCheckBox: return {WC_BUTTON, WS_TABSTOP | BS_AUTOCHECKBOX};
    case DialogItem::kRadioButton: return {WC_BUTTON, WS_TABSTOP | BS_AUTORADIOBUTTON};
    case DialogItem::kGroupBox: return {WC_BUTTON, BS_GROUPBOX};
    case DialogItem::kComboBox: return {WC_COMBOBOX, WS_TABSTOP | CBS_DROPDOWNLIST};
    case DialogItem::kListBox: return {WC_LISTBOX, WS_TABSTOP};
    case DialogItem::kListView: return {WC_LISTVIEW, WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS};
    case DialogItem::kCustom: return {item.class_name ? item.class_name : L"", 0};
    }
    return {WC_STATIC, 0};
}

RECT ScreenWorkArea() {
    // These values stand when the query does not fill the rectangle in.
    RECT area{0, 0, 1024, 768};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The owner's top-level widget becomes the dialog's transient parent, so the
// window manager keeps the dialog above it.
void SetTransientOwner(HWND dialog, HWND owner) {
    QWidget* own = WidgetOfWindow(dialog);
    QWidget* over = owner ? WidgetOfWindow(owner) : nullptr;
    if (!own || !over) return;
    QWidget* top = over->window();
    // winId() forces the native window into being; before that windowHandle() may be null and
    // there would be nothing to link.
    own->winId();
    top->winId();
    if (own->windowHandle() && top->windowHandle()) own->windowHandle()->setTransientParent(top->windowHandle());
}

}  // namespace

void SetModalDialogHook(ModalDialogHook hook) { Hook() = std::move(hook); }

Dialog::Dialog(DialogTemplate layout) : layout_(std::move(layout)) {}

Dialog::~Dialog() = default;

HWND Dialog::Build(HWND parent, HWND owner, DWORD style, const RECT& place, LPARAM init_param) {
    if (hwnd() || !EnableWidgetWindows()) return nullptr;
    // State left from an earlier showing is cleared, so one object can be shown again after its
    // window is gone.
    owner_ = owner;
    ended_ = false;
    result_ = 0;
    if (!WindowImpl::Create(WC_DIALOG, parent, layout_.title.c_str(), style, 0, &place)) return nullptr;
    HWND self = hwnd();
    for (const DialogItem& item : layout_.items) {
        const KindClass kind = ClassOf(item);
        const RECT& r = item.rect;
        // Right and bottom are turned into a size: {10, 32, 320, 56} is placed at 10, 32 and is
        // 310 by 24. The control id travels in the menu argument, as is usual for child windows.
        CreateWindowEx(0, kind.name, item.text.c_str(), WS_CHILD | WS_VISIBLE | kind.style | item.style, r.left,
                       r.top, r.right - r.left, r.bottom - r.top, self,
                       reinterpret_cast<void*>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
        if (!IsWindow(self)) return nullptr;
    }
    // Placed before WM_INITDIALOG, so a handler that moves the dialog has the final say. Pages
    // keep the place they were given.
    if (!(style & WS_CHILD)) {
        SetTransientOwner(self, owner);
        CenterWindow();
    }
    HWND first = FirstTabStop();
    const LRESULT focus_default = SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_param);
    // The handler may have destroyed the dialog, or just the control picked for the focus, so both
    // are tested again before use.
    if (!IsWindow(self)) return nullptr;
    if (focus_default && first && IsWindow(first)) SetFocus(first);
    return self;
}

HWND Dialog::FirstTabStop() const {
    for (const DialogItem& item : layout_.items) {
        if (!(ClassOf(item).style & WS_TABSTOP)) continue;
        HWND control = platform::GetDlgItem(hwnd(), item.id);
        // Reads the control's own visible bit, because the dialog around it has not been shown
        // yet.
        if (control && IsWindowEnabled(control) && (GetWindowLongPtr(control, GWL_STYLE) & WS_VISIBLE)) return control;
    }
    return nullptr;
}

INT_PTR Dialog::DoModal(HWND owner, LPARAM init_param) {
    const RECT place{0, 0, layout_.width, layout_.height};
    if (!Build(nullptr, owner, WS_POPUP, place, init_param)) {
        if (hwnd()) WindowImpl::DestroyWindow();
        return kDialogFailed;
    }
    HWND self = hwnd();
    modal_ = true;
    // The owner takes no input while the dialog is open, as on the desktop.
    const bool disable_owner = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (disable_owner) EnableWindow(owner, FALSE);
    // EndDialog may already have been called from WM_INITDIALOG; the dialog is then neither shown
    // nor run.
    if (!ended_ && IsWindow(self)) {
        ShowWindow(self, SW_SHOW);
        QEventLoop loop;
        // Refers to the local loop, so it has to be cleared before the loop goes out of scope.
        quit_loop_ = [&loop] { loop.quit(); };
        if (Hook()) {
            // Queued now but run by loop.exec(), so the hook finds the dialog shown and its loop
            // running. With the loop as context, the call is dropped if the loop is gone first.
            QTimer::singleShot(0, &loop, [this, self] {
                if (!ended_ && IsWindow(self) && Hook()) Hook()(self);
            });
        }
        // Checked again after showing: a quit() that comes before exec() has no effect, and the
        // loop would then wait for an end that has already happened.
        if (!ended_ && IsWindow(self)) loop.exec();
        quit_loop_ = nullptr;
    }
    // An owner that was disabled before this call stays disabled, so nested dialogs over one owner
    // do not release it early.
    if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(self)) WindowImpl::DestroyWindow();
    modal_ = false;
    // Still 0 when the window was destroyed without EndDialog.
    return result_;
}

HWND Dialog::Create(HWND owner, LPARAM init_param) {
    const RECT place{0, 0, layout_.width, layout_.height};
    HWND self = Build(nullptr, owner, WS_POPUP, place, init_param);
    if (!self) {
        if (hwnd()) WindowImpl::DestroyWindow();
        return nullptr;
    }
    // A dialog ended during WM_INITDIALOG stays hidden, but its handle is still returned.
    if (!ended_) ShowWindow(self, SW_SHOW);
    return self;
}

HWND Dialog::CreateChild(HWND parent, const RECT& place, LPARAM init_param) {
    if (!parent || !IsWindow(parent)) return nullptr;
    HWND self = Build(parent, parent, WS_CHILD, place, init_param);
    if (!self && hwnd()) WindowImpl::DestroyWindow();
    return self;
}

// The window is only hidden here, so a handler can go on using its controls after the call. For a
// modal dialog, DoModal destroys it once the loop returns.
BOOL Dialog::EndDialog(INT_PTR result) {
    if (!hwnd()) return FALSE;
    result_ = result;
    ended_ = true;
    ShowWindow(hwnd(), SW_HIDE);
    if (quit_loop_) quit_loop_();
    return TRUE;
}

BOOL Dialog::DestroyWindow() {
    if (!hwnd() || !IsWindow(hwnd())) return FALSE;
    return WindowImpl::DestroyWindow();
}

// Around a window spanning 100 to 900, a dialog 300 wide goes to 100 + (800 - 300) / 2 = 350.
BOOL Dialog::CenterWindow(HWND center_on) {
    HWND self = hwnd();
    if (!self) return FALSE;
    const bool child = GetWindowLongPtr(self, GWL_STYLE) & WS_CHILD;
    if (!center_on) center_on = child ? GetParent(self) : owner_;
    RECT own{0, 0, 0, 0};
    GetWindowRect(self, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    RECT around = ScreenWorkArea();
    if (center_on && IsWindow(center_on)) GetWindowRect(center_on, &around);
    POINT at{around.left + (around.right - around.left - width) / 2, around.top + (around.bottom - around.top - height) / 2};
    if (child) {
        // The position was worked out in screen coordinates, while a child is placed in its
        // parent's client coordinates.
        ScreenToClient(GetParent(self), &at);
    } else {
        const RECT area = ScreenWorkArea();
        // The outer max decides when the dialog is larger than the area: 1200 wide in 0 to 1024,
        // the limit is -176 and the result 0, which keeps the left edge in view.
        at.x = std::max<LONG>(area.left, std::min<LONG>(at.x, area.right - width));
        at.y = std::max<LONG>(area.top, std::min<LONG>(at.y, area.bottom - height));
    }
    return SetWindowPos(self, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Dialog::GetDlgItem(int id) const { return hwnd() ? platform::GetDlgItem(hwnd(), id) : nullptr; }

BOOL Dialog::DialogProc(UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }

LRESULT Dialog::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    // Preset so that a DialogProc that handles the message without touching result still gets the
    // default focus.
    if (msg == WM_INITDIALOG) result = TRUE;
    if (DialogProc(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL)) EndDialog(id);
        return 0;
    }
    case WM_CLOSE: {
        // Closing is sent as a cancel command, so DialogProc can refuse or replace it like a
        // click. A disabled cancel button blocks closing; a dialog with no such button still gets
        // the command.
        HWND cancel = GetDlgItem(IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    default:
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

void Dialog::OnFinalMessage(HWND) {
    // Destroyed while its loop runs (its owner went): the loop ends too.
    ended_ = true;
    if (quit_loop_) quit_loop_();
}

// ---- control shorthands -----------------------------------------------------

BOOL SetDlgItemText(HWND dialog, int id, const wchar_t* text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowText(control, text) : FALSE;
}

std::wstring GetDlgItemText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? GetWindowText(control) : std::wstring();
}

UINT GetDlgItemText(HWND dialog, int id, wchar_t* buffer, int max_count) {
    // Also keeps max_count - 1 from going negative and turning into a huge size.
    if (!buffer || max_count <= 0) return 0;
    const std::wstring text = GetDlgItemText(dialog, id);
    // With room for 4, "hello" is cut to "hel" and a zero, and 3 is returned.
    const size_t n = std::min(text.size(), static_cast<size_t>(max_count - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = L'\0';
    return static_cast<UINT>(n);
}

// The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
// otherwise.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    const std::wstring text =
        is_signed ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(static_cast<unsigned>(value));
    return SetDlgItemText(dialog, id, text.c_str());
}

// Parses in 64 bits so that the whole unsigned range fits, then checks the range asked for: "-1"
// is accepted only when signed. Empty text and "12a" fail. Failure returns 0, which only
// *translated tells apart from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    const std::wstring text = GetDlgItemText(dialog, id);
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // A successful conversion does not reset errno, so an old error would look like an overflow.
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    const bool ok = end != begin && *end == L'\0' && errno == 0 &&
                    (is_signed ? value >= INT32_MIN && value <= INT32_MAX : value >= 0 && value <= UINT32_MAX);
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessage(control, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // A missing control reads as unchecked.
    return control ? static_cast<UINT>(SendMessage(control, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessage(control, msg, wparam, lparam) : 0;
}

}  // namespace platform
