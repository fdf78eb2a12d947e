// The report list control ("SysListView32") and its header ("SysHeader32"):
// the messages, notifications and records they use. With LVS_OWNERDATA (or
// without LVS_REPORT) the control holds an item count and the selection and
// asks its parent for every cell text (LVN_GETDISPINFOW); a plain report list
// (LVS_REPORT alone) keeps its rows' texts itself (LVM_INSERTITEMW,
// LVM_SETITEMTEXTW). Either way it asks, row by row, whether the parent
// draws the row itself (NM_CUSTOMDRAW). With LVS_EX_CHECKBOXES every kept
// row carries a check box, its state image in the item state's top four bits
// (1 unchecked, 2 checked); a click on the box or the space bar flips it,
// and every change of it is told as LVN_ITEMCHANGED with the old and the new
// state image (owner-data lists keep no state images). Notifications go to the parent as
// WM_NOTIFY; a parent that reflects them sends them back to the control as
// OCM_NOTIFY.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/window/message_queue.h"
#include "platform/window/messages.h"

namespace platform {

inline constexpr wchar_t WC_LISTVIEW[] = L"SysListView32";
inline constexpr wchar_t WC_HEADER[] = L"SysHeader32";

// Notifications a parent reflects to the control that sent them.
constexpr UINT OCM__BASE = WM_USER + 0x1c00;
constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;

// List styles (CreateWindowEx) and extended styles (LVM_SETEXTENDEDLISTVIEWSTYLE).
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;  // kept rows start unchecked
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;        // lParam COLORREF
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;      // wParam LVSIL_, lParam HIMAGELIST; rows take its height
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;       // wParam item: the rows after it move up with their state
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;      // wParam start (-1: from the top), lParam LVNI_
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;      // wParam item, lParam RECT* (left: LVIR_)
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;          // lParam LVHITTESTINFO*
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_SCROLL = LVM_FIRST + 20;           // wParam dx, lParam dy (pixels)
constexpr UINT LVM_REDRAWITEMS = LVM_FIRST + 21;      // wParam first, lParam last
constexpr UINT LVM_UPDATE = LVM_FIRST + 42;           // wParam item
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;   // wParam column, lParam width
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;     // wParam item (-1: all), lParam LVITEMW*
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;     // wParam item, lParam mask
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;     // wParam count, lParam LVSICF_
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;  // wParam mask, lParam styles
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;   // wParam item, lParam RECT* (top: sub-item, left: LVIR_)
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;   // lParam LVHITTESTINFO*
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;       // wParam column, lParam LVCOLUMNW*
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;    // wParam index, lParam LVCOLUMNW*; returns the index
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;    // wParam item, lParam LVITEMW* (iSubItem, pszText, cchTextMax)
// Kept rows only. LVM_INSERTITEMW: lParam LVITEMW* (iItem, pszText, lParam);
// returns the new row's index, -1 on failure. The rows from there move down
// with their state.
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;    // wParam item, lParam LVITEMW* (iSubItem, pszText)
constexpr UINT LVM_GETSTRINGWIDTHW = LVM_FIRST + 87;  // lParam text

constexpr WPARAM LVSIL_SMALL = 1;
constexpr LPARAM LVSICF_NOINVALIDATEALL = 0x00000001;
constexpr LPARAM LVSICF_NOSCROLL = 0x00000002;
constexpr LPARAM LVNI_ALL = 0x0000;
constexpr LPARAM LVNI_FOCUSED = 0x0001;
constexpr LPARAM LVNI_SELECTED = 0x0002;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }

constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;

struct LVITEMW {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    wchar_t* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;

struct LVCOLUMNW {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    wchar_t* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;  // the row's check box
constexpr UINT LVHT_ONITEM = 0x000E;
constexpr UINT LVHT_BELOW = 0x0010;

struct LVHITTESTINFO {
    POINT pt;  // client coordinates of the control
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

// Notification codes.
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_ENDSCROLL = LVN_FIRST - 81;
constexpr UINT LVN_GETDISPINFOW = LVN_FIRST - 77;

// LVN_ITEMCHANGED: iItem, uNewState, uOldState, uChanged (LVIF_STATE). The
// states hold the row's selection and its state image, before and after.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

// LVN_ENDSCROLL: how far the rows moved since the scroll began (pixels).
struct NMLVSCROLL {
    NMHDR hdr;
    int dx = 0;
    int dy = 0;
};

// NM_DBLCLK and NM_CLICK: iItem is -1 when the press hit no row.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// LVN_GETDISPINFOW: the parent fills item.pszText (item.cchTextMax
// characters with the terminating zero) for item.iItem, item.iSubItem.
struct NMLVDISPINFOW {
    NMHDR hdr;
    LVITEMW item;
};

// Custom draw: the draw stages and what the parent answers.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_FOCUS = 0x0010;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;  // coordinates are the control's client coordinates
    RECT rc;            // the row's bounds at the item stages
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
};

// The header.
constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam index, lParam RECT*
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;    // wParam index, lParam HDITEMW*
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;      // lParam HDHITTESTINFO*; returns the item or -1
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;

constexpr UINT HHT_NOWHERE = 0x0001;
constexpr UINT HHT_ONHEADER = 0x0002;
constexpr UINT HHT_ONDIVIDER = 0x0004;

// A point on a divider (within a few pixels of an item's right edge) names
// the item whose edge it is, zero-width items included.
struct HDHITTESTINFO {
    POINT pt;
    UINT flags = 0;
    int iItem = -1;
};

struct HDITEMW {
    UINT mask = 0;
    int cxy = 0;
    wchar_t* pszText = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
};

// The usual shorthands for the control's messages.
inline std::wstring ListView_GetItemText(HWND list, int row, int column, int max = 260) {
    std::wstring text(static_cast<size_t>(max), L'\0');
    LVITEMW item;
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = max;
    text.resize(static_cast<size_t>(
        SendMessage(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item))));
    return text;
}

// code: LVIR_BOUNDS or LVIR_LABEL. An empty rectangle for a row or column that is not there.
inline RECT ListView_GetSubItemRect(HWND list, int row, int column, int code) {
    RECT rc{};
    rc.top = column;
    rc.left = code;
    if (!SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc))) rc = RECT{};
    return rc;
}

// Kept rows: a new row with the first column's text; its index, -1 on failure.
inline int ListView_InsertItem(HWND list, int row, const wchar_t* text) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<wchar_t*>(text);
    return static_cast<int>(SendMessage(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

inline BOOL ListView_SetItemText(HWND list, int row, int column, const wchar_t* text) {
    LVITEMW item;
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(
        SendMessage(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

inline int ListView_GetItemCount(HWND list) { return static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)); }
inline BOOL ListView_DeleteItem(HWND list, int row) {
    return static_cast<BOOL>(SendMessage(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0));
}
inline BOOL ListView_DeleteAllItems(HWND list) { return static_cast<BOOL>(SendMessage(list, LVM_DELETEALLITEMS, 0, 0)); }

inline int ListView_GetNextItem(HWND list, int start, LPARAM flags) {
    return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
}

inline std::vector<int> ListView_GetSelectedRows(HWND list) {
    std::vector<int> rows;
    for (int r = ListView_GetNextItem(list, -1, LVNI_SELECTED); r >= 0; r = ListView_GetNextItem(list, r, LVNI_SELECTED))
        rows.push_back(r);
    return rows;
}

// row -1: every row.
inline BOOL ListView_SetItemState(HWND list, int row, UINT state, UINT mask) {
    LVITEMW item;
    item.stateMask = mask;
    item.state = state;
    return static_cast<BOOL>(
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
}

// The row's check box: 1 checked, 0 unchecked, -1 when the row has none.
inline int ListView_GetCheckState(HWND list, int row) {
    const auto state = static_cast<UINT>(SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK));
    return static_cast<int>(state >> 12) - 1;
}

// row -1: every row. Tells the parent (LVN_ITEMCHANGED) when the box changes.
inline BOOL ListView_SetCheckState(HWND list, int row, bool checked) {
    return ListView_SetItemState(list, row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

}  // namespace platform
