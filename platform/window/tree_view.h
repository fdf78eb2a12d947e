// The tree control ("SysTreeView32"): one column of labelled items, each with
// a caller's value (lParam). The parent hears of selection changes, label
// edits, double and right clicks and draws the items' colours through
// WM_NOTIFY; a parent that reflects them sends them back as OCM_NOTIFY.
// Item handles stay valid until the item is deleted.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/messages.h"

namespace platform {

inline constexpr wchar_t WC_TREEVIEW[] = L"SysTreeView32";

struct TreeItemHandle;
using HTREEITEM = TreeItemHandle*;

inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;     // lParam item (TVI_ROOT: all)
constexpr UINT TVM_EXPAND = TV_FIRST + 2;         // wParam TVE_, lParam item
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;    // wParam text only, lParam RECT* holding the item on entry
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;   // wParam TVGN_, lParam item
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;    // wParam TVGN_CARET, lParam item (null: none)
constexpr UINT TVM_HITTEST = TV_FIRST + 17;       // lParam TVHITTESTINFO*; returns the item
constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;  // wParam TRUE: cancel
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;    // lParam COLORREF
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;      // lParam TVITEMW*
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;      // lParam TVITEMW*
constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;    // lParam item; returns the label's edit window or null
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;   // lParam TVINSERTSTRUCTW*; returns the item

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
constexpr WPARAM TVE_TOGGLE = 0x0003;

constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_CARET = 0x0009;

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

struct TVITEMW {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    wchar_t* pszText = nullptr;  // null in TVN_ENDLABELEDITW: the edit was cancelled
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCTW {
    HTREEITEM hParent = nullptr;       // null or TVI_ROOT: the top level
    HTREEITEM hInsertAfter = nullptr;  // TVI_FIRST, TVI_LAST or a sibling
    TVITEMW item;
};

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;

struct TVHITTESTINFO {
    POINT pt;  // client coordinates of the control
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

// Notifications.
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_BEGINLABELEDITW = TVN_FIRST - 59;  // answer TRUE to refuse the edit
constexpr UINT TVN_ENDLABELEDITW = TVN_FIRST - 60;    // answer TRUE to take the new text

constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

// TVN_SELCHANGEDW: itemOld and itemNew carry hItem and lParam.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action = TVC_UNKNOWN;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

// TVN_BEGINLABELEDITW and TVN_ENDLABELEDITW: item.hItem, item.lParam and,
// at the end, item.pszText.
struct NMTVDISPINFOW {
    NMHDR hdr;
    TVITEMW item;
};

// NM_CUSTOMDRAW: at CDDS_ITEMPREPAINT dwItemSpec is the item, lItemlParam
// its value and uItemState has CDIS_SELECTED and CDIS_FOCUS; the parent sets
// the colours and may widen rc (the row's background is filled up to its
// right edge). hdc is the control's drawing surface.
constexpr LRESULT CDRF_NEWFONT = 0x00000002;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iLevel = 0;
};

// The usual shorthands.
inline HTREEITEM TreeView_InsertItem(HWND tree, const TVINSERTSTRUCTW* insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
}
inline HTREEITEM TreeView_GetNextItem(HWND tree, HTREEITEM item, WPARAM code) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_GetChild(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_CHILD); }
inline HTREEITEM TreeView_GetNextSibling(HWND tree, HTREEITEM item) {
    return TreeView_GetNextItem(tree, item, TVGN_NEXT);
}
inline HTREEITEM TreeView_GetPrevSibling(HWND tree, HTREEITEM item) {
    return TreeView_GetNextItem(tree, item, TVGN_PREVIOUS);
}
inline HTREEITEM TreeView_GetParent(HWND tree, HTREEITEM item) { return TreeView_GetNextItem(tree, item, TVGN_PARENT); }
inline HTREEITEM TreeView_GetRoot(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_ROOT); }
inline HTREEITEM TreeView_GetSelection(HWND tree) { return TreeView_GetNextItem(tree, nullptr, TVGN_CARET); }
inline BOOL TreeView_SelectItem(HWND tree, HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_Expand(HWND tree, HTREEITEM item, WPARAM code) {
    return static_cast<BOOL>(SendMessage(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_DeleteItem(HWND tree, HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}
inline HTREEITEM TreeView_HitTest(HWND tree, TVHITTESTINFO* info) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
inline HWND TreeView_EditLabel(HWND tree, HTREEITEM item) {
    return reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_GetItem(HWND tree, TVITEMW* item) {
    return static_cast<BOOL>(SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
inline BOOL TreeView_SetItem(HWND tree, const TVITEMW* item) {
    return static_cast<BOOL>(SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
// The label, read up to max characters.
inline std::wstring TreeView_GetItemText(HWND tree, HTREEITEM item, int max = 260) {
    std::wstring text(static_cast<size_t>(max) + 1, L'\0');
    TVITEMW query;
    query.mask = TVIF_TEXT | TVIF_HANDLE;
    query.hItem = item;
    query.pszText = text.data();
    query.cchTextMax = max + 1;
    if (!TreeView_GetItem(tree, &query)) return {};
    text.resize(std::char_traits<wchar_t>::length(text.c_str()));
    return text;
}
inline LPARAM TreeView_GetItemParam(HWND tree, HTREEITEM item) {
    TVITEMW query;
    query.mask = TVIF_PARAM | TVIF_HANDLE;
    query.hItem = item;
    return TreeView_GetItem(tree, &query) ? query.lParam : 0;
}
// The item's row in client coordinates; an empty rectangle for none.
inline RECT TreeView_GetItemRect(HWND tree, HTREEITEM item, BOOL text_only) {
    RECT rc{};
    static_assert(sizeof(rc) >= sizeof(item));
    std::memcpy(static_cast<void*>(&rc), &item, sizeof(item));
    if (!SendMessage(tree, TVM_GETITEMRECT, static_cast<WPARAM>(text_only), reinterpret_cast<LPARAM>(&rc)))
        rc = RECT{};
    return rc;
}

}  // namespace platform
