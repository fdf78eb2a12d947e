// Dialogs laid out in code. A dialog is declared by a DialogTemplate: its
// title, its client size and a table of controls, each with its kind, its
// control id, its text and its rectangle. Rectangles are in pixels of the
// dialog's client area (left, top, right, bottom), not in dialog units: the
// layouts are drawn for the fonts the program ships with, so there is
// nothing to scale. For example:
//
//   const DialogTemplate kOpenUrl{L"播放 URL", 330, 110, {
//       {DialogItem::kStatic, 1016, L"请输入地址:", {10, 10, 320, 28}},
//       {DialogItem::kEdit, 2001, L"", {10, 32, 320, 56}},
//       {DialogItem::kDefButton, IDOK, L"确定", {160, 74, 235, 100}},
//       {DialogItem::kButton, IDCANCEL, L"取消", {245, 74, 320, 100}},
//   }};
//
// A class derived from Dialog handles the dialog's messages in DialogProc,
// as a dialog procedure does: WM_INITDIALOG once every control exists,
// WM_COMMAND from the controls (BN_CLICKED, EN_CHANGE also for text the
// program sets, CBN_SELCHANGE, STN_CLICKED), WM_NOTIFY from list controls.
// Escape sends IDCANCEL, Enter the command of the focused push button or the
// default button (IDOK when there is none); IDOK and IDCANCEL that DialogProc
// leaves alone end the dialog with that id, and closing the window counts as
// IDCANCEL.
//
// Shown modally (DoModal) the dialog disables its owner and runs a nested
// loop until EndDialog; shown modelessly (Create) it lives until
// DestroyWindow. A page is a child dialog placed inside another one
// (CreateChild); Enter and Escape in a page act on the dialog holding it.
// Dialogs need the windowed application (platform/widgets).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/window_impl.h"

namespace platform {

struct DialogItem {
    enum Kind {
        kStatic,     // text; SS_NOTIFY in style makes clicks STN_CLICKED
        kEdit,       // one line; ES_READONLY in style
        kButton,     // push button
        kDefButton,  // the push button Enter stands for
        kCheckBox,
        kRadioButton,
        kGroupBox,   // a titled frame drawn around other controls
        kComboBox,   // a drop-down list
        kListBox,    // LBS_NOTIFY in style for its notifications
        kListView,   // a report list control that keeps its own rows
        kCustom,     // a window of class_name
    };
    Kind kind = kStatic;
    int id = 0;
    std::wstring text;
    RECT rect;
    DWORD style = 0;  // added to the kind's own styles; WS_DISABLED starts it disabled
    const wchar_t* class_name = nullptr;  // kCustom only
};

struct DialogTemplate {
    std::wstring title;
    int width = 0;  // client area, pixels
    int height = 0;
    std::vector<DialogItem> items;
};

// A modal dialog's result when it could not be shown.
constexpr INT_PTR kDialogFailed = -1;

class Dialog : protected WindowImpl {
public:
    explicit Dialog(DialogTemplate layout);
    // Destroys a dialog still open without asking it.
    ~Dialog() override;

    // Shows the dialog over owner (may be null), disabled until the dialog
    // ends, and returns what EndDialog was given; kDialogFailed when it
    // cannot be shown. init_param reaches WM_INITDIALOG in lParam.
    INT_PTR DoModal(HWND owner = nullptr, LPARAM init_param = 0);
    // A modeless dialog over owner, shown; null when it cannot be made.
    HWND Create(HWND owner, LPARAM init_param = 0);
    // A page: a child window of parent at place (parent's client
    // coordinates), hidden until shown.
    HWND CreateChild(HWND parent, const RECT& place, LPARAM init_param = 0);

    // Ends a modal dialog with result (it is hidden at once and destroyed
    // when DoModal returns); hides a modeless one and keeps the result.
    // FALSE when the dialog is not open.
    BOOL EndDialog(INT_PTR result);
    // Nothing (FALSE) when the dialog is not open.
    BOOL DestroyWindow();
    // Centres the dialog over center_on, by default its owner (a page: its
    // parent), or the screen's work area when there is neither; a top-level
    // dialog is kept inside the work area.
    BOOL CenterWindow(HWND center_on = nullptr);

    HWND GetDlgItem(int id) const;
    HWND owner() const { return owner_; }
    INT_PTR result() const { return result_; }
    using WindowImpl::hwnd;
    using WindowImpl::PostMessage;
    using WindowImpl::SendMessage;

protected:
    // The dialog procedure: TRUE when it handled the message, whose answer
    // is then result. WM_INITDIALOG's result TRUE (the default) gives the
    // focus to the first control that takes it; FALSE leaves it as set.
    virtual BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
    const DialogTemplate& layout() const { return layout_; }

private:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
    void OnFinalMessage(HWND) override;
    HWND Build(HWND parent, HWND owner, DWORD style, const RECT& place, LPARAM init_param);
    HWND FirstTabStop() const;

    DialogTemplate layout_;
    HWND owner_ = nullptr;
    bool modal_ = false;
    bool ended_ = false;
    INT_PTR result_ = 0;
    std::function<void()> quit_loop_;  // while a modal loop runs
};

// Called with each modal dialog once it shows, from inside its loop, so that
// a test or a tool can drive it. An empty function removes the hook.
using ModalDialogHook = std::function<void(HWND dialog)>;
void SetModalDialogHook(ModalDialogHook hook);

// The usual shorthands on a dialog's controls.
BOOL SetDlgItemText(HWND dialog, int id, const wchar_t* text);
std::wstring GetDlgItemText(HWND dialog, int id);
// Copies at most max_count - 1 characters and the terminating zero; returns
// the number copied.
UINT GetDlgItemText(HWND dialog, int id, wchar_t* buffer, int max_count);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
// *translated FALSE when the text is no number.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);

}  // namespace platform
