// The standard controls of dialogs ("Static", "Button", "ComboBox",
// "ListBox"; the edit control has edit_control.h): their styles, messages and
// notifications. A control tells its
// parent about user actions with WM_COMMAND: the control id in the low word
// of wParam, the notification code in the high word, the control in lParam.
#pragma once

#include "platform/window/edit_control.h"
#include "platform/window/messages.h"

namespace platform {

inline constexpr wchar_t WC_STATIC[] = L"Static";
inline constexpr wchar_t WC_BUTTON[] = L"Button";
inline constexpr wchar_t WC_COMBOBOX[] = L"ComboBox";
inline constexpr wchar_t WC_LISTBOX[] = L"ListBox";
// The class of dialog windows.
inline constexpr wchar_t WC_DIALOG[] = L"#32770";

// Standard command ids of dialog buttons, which are also the answers of
// dialogs and message boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Button styles (the low four bits choose the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_TYPEMASK = 0x000F;
// Static styles.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_NOTIFY = 0x0100;  // a click gives STN_CLICKED
// Combo box styles: only the drop-down list (no typing) is provided.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
// List box styles.
constexpr DWORD LBS_NOTIFY = 0x0001;

// Notifications in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0;
constexpr UINT STN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;   // the user chose another row
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

// Buttons.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;  // no BN_CLICKED
constexpr UINT BM_CLICK = 0x00F5;     // as the user would: the check flips and BN_CLICKED follows
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

// Combo boxes. Row texts in lParam; CB_ERR for a bad row.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;     // wParam row, lParam buffer (large enough: CB_GETLBTEXTLEN + 1)
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;  // wParam row (-1: at the end)
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;     // wParam row (-1: none); no CBN_SELCHANGE
constexpr LRESULT CB_ERR = -1;

// List boxes.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;

}  // namespace platform
