/*
 * Runs the library tree on a subclassed tree control: the top items stand for types of list, and
 * the items below them carry a list pointer as their item data. Lists come in through AddList,
 * which makes a missing root and picks the place; library events then swap pointers, move the
 * current mark and delete items. Attach has to come first, as it hooks the window and registers
 * with the library and the skin manager; Stop takes the registrations back. Notifications
 * reflected by the parent drive the item colours and the context menu, whose commands go to the
 * parent.
 */
#include "ui/medialist/lib_tree_view.h"

#include <algorithm>
#include <cwchar>

#include "platform/gdi/window_paint.h"
#include "platform/menu/menu.h"
#include "platform/menu/track_popup.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "skin/skin_mgr.h"
#include "ui/commands/list_menus.h"
#include "ui/commands/shared_menu.h"

namespace orvo::ui {

using namespace platform;

namespace {

// Labels are compared up to this many characters.
constexpr int kLabelLength = 260;
constexpr int kItemImage = 4;
constexpr int kSelectedItemImage = 3;

// Entry i stands in for the scheme's property kFirstColourProperty + i, so the order here must
// match the class's colour indexes.
constexpr COLORREF kDefaultColours[LibTreeView::kColourCount] = {
    RGB(255, 255, 255), RGB(38, 100, 200), RGB(84, 122, 197), RGB(1, 237, 188), RGB(142, 145, 252),
};

// Null means the type has no root of its own; AddList then puts the list elsewhere or refuses it.
const wchar_t* RootName(int type) {
    switch (type) {
    case kUserList: return L"我的音乐";
    case kWebList: return L"网络音乐";
    case kSearchResult: return L"搜索结果";
    case kWebFavourites: return L"网络音乐盒";
    default: return nullptr;
    }
}

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

// The order of web lists: their identifiers as the user's collation would sort them.
int CompareIds(const wchar_t* a, const wchar_t* b) { return std::wcscoll(a ? a : L"", b ? b : L""); }

}  // namespace

// Does nothing more if WM_DESTROY has already stopped the tree.
LibTreeView::~LibTreeView() { Stop(); }

// Fails only when the window cannot be subclassed; a missing library or skin manager just leaves
// that connection out. Subclassing comes first because the later steps use hwnd().
bool LibTreeView::Attach(HWND tree_control) {
    if (!SubclassWindow(tree_control)) return false;
    if (ComPtr<IMediaLibrary> library = Library()) Advise(library.get());
    ComPtr<Skin::ISkinMgr> skins;
    if (SUCCEEDED(Skin::GetSkinMgr(skins.put()))) skins->Advise(hwnd());
    // Fetched before ReadColours, which reads through `scheme_` and falls back to the defaults
    // without it.
    Skin::GetCurrentScheme(scheme_.put());
    started_ = true;
    ReadColours();
    AddRoot(kUserList, L"本地音乐");
    // Added to the style bits the control already has, so that the top items get lines and buttons
    // too.
    SetWindowLongPtr(hwnd(), GWL_STYLE, GetWindowLongPtr(hwnd(), GWL_STYLE) | TVS_LINESATROOT);
    return true;
}

void LibTreeView::Stop() {
    if (!started_) return;
    // Cleared first, so a second call, from the destructor after WM_DESTROY, returns at once.
    started_ = false;
    Unadvise();
    ComPtr<Skin::ISkinMgr> skins;
    if (hwnd() && SUCCEEDED(Skin::GetSkinMgr(skins.put()))) skins->Unadvise(hwnd());
    scheme_ = nullptr;
}

void LibTreeView::ReadColours() {
    for (int i = 0; i < kColourCount; ++i) {
        // Starts from the default, so a property the scheme does not fill in keeps it.
        COLORREF c = kDefaultColours[i];
        if (scheme_) scheme_->GetColor(kColourOwner, 0, 0, kFirstColourProperty + i, &c);
        colours_[i] = c;
    }
    // The control paints the area outside the items itself, so it has to be told the background;
    // OnCustomDraw colours only items.
    if (hwnd()) SendMessage(hwnd(), TVM_SETBKCOLOR, 0, static_cast<LPARAM>(colours_[kBack]));
}

HTREEITEM LibTreeView::InsertItem(HTREEITEM parent, HTREEITEM after, const wchar_t* text, IMediaList* list) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(text ? text : L"");
    // The pointer is stored without taking a reference, so the list must be kept alive elsewhere
    // for as long as the item carries it. Roots store null, which is how ListOf tells them from
    // lists.
    insert.item.lParam = reinterpret_cast<LPARAM>(list);
    insert.item.iImage = kItemImage;
    insert.item.iSelectedImage = kSelectedItemImage;
    return TreeView_InsertItem(hwnd(), &insert);
}

HTREEITEM LibTreeView::AddRoot(int type, const wchar_t* name) {
    HTREEITEM root = InsertItem(TVI_ROOT, TVI_LAST, name, nullptr);
    // Only a root that was really inserted is recorded; the searches by type and by handle both
    // rely on this table.
    if (root) roots_.emplace_back(root, type);
    return root;
}

HTREEITEM LibTreeView::FindRootItem(int type) const {
    for (const auto& [item, root_type] : roots_)
        if (root_type == type) return item;
    return nullptr;
}

// Gives -1 for an item that is no root, and for null.
int LibTreeView::RootType(HTREEITEM item) const {
    for (const auto& [root, type] : roots_)
        if (root == item) return type;
    return -1;
}

// Returns null when there is no window, the type has no root or the insertion fails. The type
// decides the place: user lists go above the download list, web lists are sorted, the rest go
// last.
HTREEITEM LibTreeView::AddList(int type, const wchar_t* name, IMediaList* list) {
    if (!hwnd()) return nullptr;
    HTREEITEM root = FindRootItem(type);
    if (!root) {
        // Download lists share the root of the user lists, which is made here if it is missing.
        if (type == kDownloadList) {
            root = FindRootItem(kUserList);
            if (!root) root = AddRoot(kUserList, RootName(kUserList));
        } else if (const wchar_t* root_name = RootName(type)) {
            root = AddRoot(type, root_name);
        }
        if (!root) return nullptr;
    }
    HTREEITEM after = TVI_LAST;
    if (type == kUserList) {
        // User lists stay above the download list.
        if (HTREEITEM downloads = FindChildByName(kUserList, kDownloadListName)) {
            // The control can only insert after an item, so the one before the download list is
            // needed. With A, B and downloads, the new item follows B; with downloads first there
            // is none, and TVI_FIRST puts the new item on top.
            HTREEITEM before = TreeView_GetPrevSibling(hwnd(), downloads);
            after = before ? before : TVI_FIRST;
        }
    } else if (type == kWebList && list) {
        // Web lists in ascending order of identifier; a new one after its equals.
        HTREEITEM passed = nullptr;
        // Stops at the first greater identifier and remembers the last item passed. With "a" and
        // "c" present, "b" passes "a", stops at "c" and goes between them. A child without a list
        // is passed over.
        for (HTREEITEM child = TreeView_GetChild(hwnd(), root); child; child = TreeView_GetNextSibling(hwnd(), child)) {
            IMediaList* other = ListOf(child);
            if (other && CompareIds(other->GetId(), list->GetId()) > 0) break;
            passed = child;
        }
        // Nothing passed means the root is empty or its first list is already greater, so the new
        // one goes on top.
        after = passed ? passed : TVI_FIRST;
    }
    HTREEITEM item = InsertItem(root, after, name, list);
    // If the chosen place fails, a user list is still added, at the end.
    if (!item && type == kUserList && after != TVI_LAST) item = InsertItem(root, TVI_LAST, name, list);
    return item;
}

HTREEITEM LibTreeView::FindChildByName(int type, const wchar_t* name) const {
    HTREEITEM root = FindRootItem(type);
    if (!root || !name) return nullptr;
    // The wanted name is cut to the length at which labels are read, else a longer name could
    // never match. Of equal names the first one wins.
    const std::wstring wanted = std::wstring(name).substr(0, kLabelLength);
    for (HTREEITEM child = TreeView_GetChild(hwnd(), root); child; child = TreeView_GetNextSibling(hwnd(), child))
        if (TreeView_GetItemText(hwnd(), child, kLabelLength) == wanted) return child;
    return nullptr;
}

// Compares pointers, not names or IsSame, and looks only at direct children of the roots. Null is
// refused because it would match a child that has no list.
HTREEITEM LibTreeView::FindListItem(IMediaList* list) const {
    if (!list) return nullptr;
    for (const auto& [root, type] : roots_)
        for (HTREEITEM child = TreeView_GetChild(hwnd(), root); child; child = TreeView_GetNextSibling(hwnd(), child))
            if (ListOf(child) == list) return child;
    return nullptr;
}

// The result is borrowed: a caller that needs it beyond the item's life takes its own reference.
// Null for a root or no item.
IMediaList* LibTreeView::ListOf(HTREEITEM item) const {
    return item ? reinterpret_cast<IMediaList*>(TreeView_GetItemParam(hwnd(), item)) : nullptr;
}

void LibTreeView::SelectCurrentList() {
    ComPtr<IMediaLibrary> library = Library();
    ComPtr<IMediaList> current;
    if (!library || FAILED(library->GetCurrentList(current.put())) || !current) return;
    // The download list sits under root 0, where AddList puts it.
    const int type = current->GetType() == kDownloadList ? kUserList : current->GetType();
    const std::wstring name = ListNameCopy(current.get());
    // Searched by name within the type, so between two lists of the same name the upper one is
    // selected.
    HTREEITEM item = FindChildByName(type, name.c_str());
    if (!item) return;
    current_item_ = item;
    TreeView_SelectItem(hwnd(), item);
}

void LibTreeView::ExpandRoots() {
    for (const auto& [root, type] : roots_) TreeView_Expand(hwnd(), root, TVE_EXPAND);
}

void LibTreeView::ExpandRoot(int type) {
    if (HTREEITEM root = FindRootItem(type)) TreeView_Expand(hwnd(), root, TVE_EXPAND);
}

void LibTreeView::OnLibraryEvent(int code, IMediaList* list, IMediaList* other) {
    // Events can arrive when there is no window, and then there is nothing to update.
    if (!hwnd()) return;
    switch (code) {
    case kLibraryCurrentChanged:
        if (HTREEITEM item = FindListItem(list)) {
            current_item_ = item;
            // Everything is repainted because two items change colour, the old current one and the
            // new. A list that is not in the tree leaves the old mark standing.
            InvalidateRect(hwnd(), nullptr, TRUE);
        }
        return;
    case kLibraryListReplaced:
        // `list` took the place of `other`.
        if (HTREEITEM item = FindListItem(other)) {
            // Only the pointer is exchanged. The item keeps its handle, text and place, so the
            // selection and `current_item_` stay valid.
            TVITEMW change;
            change.mask = TVIF_PARAM | TVIF_HANDLE;
            change.hItem = item;
            change.lParam = reinterpret_cast<LPARAM>(list);
            TreeView_SetItem(hwnd(), &change);
        }
        return;
    case kLibraryListRemoved:
        if (HTREEITEM item = FindListItem(list)) {
            // Forgotten before the item goes, as a later item might get the same handle and would
            // then be drawn as current.
            if (item == current_item_) current_item_ = nullptr;
            TreeView_DeleteItem(hwnd(), item);
        }
        return;
    default:
        return;
    }
}

// No value means no menu at all, while an empty vector means a menu with nothing greyed. A null
// `hit`, a click beside the items, is also passed on for a decision.
std::optional<std::vector<int>> LibTreeView::MenuGreying(HTREEITEM hit) const {
    TreeMenuHit what;
    if (hit) {
        what.root_type = RootType(hit);
        if (what.root_type >= 0) {
            what.kind = TreeMenuHit::kRoot;
        } else {
            what.kind = TreeMenuHit::kChild;
            // A child is judged by the type of the root above it, together with its label.
            what.root_type = RootType(TreeView_GetParent(hwnd(), hit));
            what.label = TreeView_GetItemText(hwnd(), hit, kLabelLength);
        }
    }
    const std::optional<std::vector<UINT>> greyed = TreeMenuGreying(what);
    if (!greyed) return std::nullopt;
    return std::vector<int>(greyed->begin(), greyed->end());
}

void LibTreeView::ShowContextMenu(POINT screen) {
    // -1,-1 is how WM_CONTEXTMENU says that the keyboard asked for the menu.
    if (screen.x == -1 && screen.y == -1) {
        RefreshCursorPos();  // from the keyboard: at the pointer, wherever it is
        GetCursorPos(&screen);
    }
    TVHITTESTINFO hit;
    // Hit testing needs client coordinates and the menu screen ones, so a copy is converted and
    // `screen` is kept.
    hit.pt = screen;
    ScreenToClient(hwnd(), &hit.pt);
    const std::optional<std::vector<int>> greyed = MenuGreying(TreeView_HitTest(hwnd(), &hit));
    if (!greyed) return;
    RegisterProgramMenus();
    HMENU menu = LoadMenu(nullptr, kMainMenuResource);
    if (!menu) return;
    if (HMENU popup = GetSubMenu(menu, kTreeMenuSubmenu)) {
        for (int id : *greyed) EnableMenuItem(popup, static_cast<UINT>(id), MF_BYCOMMAND | MF_GRAYED);
        // The parent is named as the menu's owner, so the chosen command reaches it as WM_COMMAND.
        TrackPopupMenu(popup, 0, screen.x, screen.y, 0, GetParent(hwnd()), nullptr);
    }
    DestroyMenu(menu);
}

LRESULT LibTreeView::OnCustomDraw(NMTVCUSTOMDRAW* draw) {
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Without CDRF_NOTIFYITEMDRAW the control would not send the item stage below, and no item
        // would get its colours.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
        // Focus goes before the current mark: a current item that has the focus shows the focus
        // colours.
        if (draw->nmcd.uItemState & CDIS_FOCUS) {
            draw->clrText = colours_[kFocusText];
            draw->clrTextBk = colours_[kFocusBack];
        } else {
            const bool current = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec) == current_item_;
            draw->clrText = colours_[current ? kCurrentText : kText];
            draw->clrTextBk = colours_[kBack];
            RECT client;
            GetClientRect(hwnd(), &client);
            // Widens the rectangle by the full client width: left 20 in a client area 200 wide
            // gives right 220.
            draw->nmcd.rc.right = draw->nmcd.rc.left + client.right;
        }
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT LibTreeView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_DESTROY:
        // Done while the handle is still valid, because the skin manager is told by handle whom to
        // drop. The message then goes on to the default handling.
        Stop();
        break;
    case WM_CONTEXTMENU:
        // The macros keep the sign, which the -1,-1 of the keyboard and screens left of or above
        // the main one need.
        ShowContextMenu(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        return 0;
    case OCM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        if (hdr->code == NM_CUSTOMDRAW) return OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lparam));
        if (hdr->code == NM_RCLICK) {
            POINT at;
            GetCursorPos(&at);
            ShowContextMenu(at);
            return 1;  // the menu was the answer; no WM_CONTEXTMENU follows
        }
        break;
    }
    default:
        if (msg == Skin::WM_THEME_CHANGED) {
            // The new scheme is in place before the colours are read from it, and the repaint
            // comes last so that it uses them.
            scheme_ = ComPtr<Skin::ISkinScheme>(reinterpret_cast<Skin::ISkinScheme*>(lparam));
            ReadColours();
            InvalidateRect(hwnd(), nullptr, TRUE);
            return 0;
        }
        break;
    }
    return DefaultProc(msg, wparam, lparam);
}

}  // namespace orvo::ui
