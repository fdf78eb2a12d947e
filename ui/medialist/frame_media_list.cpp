/*
 * Runs the media list window: a tree of lists and a song view with a movable bar between them, a
 * search box, and lists fetched from the web. ProcessFrameMessage routes window messages to the
 * handlers, and selecting a tree item loads that list and puts it into the view. Web answers come
 * in on client threads, which build lists or queue an index and hand them over by window message,
 * so the library, tree and settings are used on the UI thread. Both sides share window_, closing_
 * and the index queue under index_mutex_. OnCreate attaches the controls before it connects the
 * list manager, and OnDestroy raises closing_ before it takes anything down.
 */
#include "ui/medialist/frame_media_list.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <utility>
#include <vector>

#include "core/parse_number.h"
#include "online/list_mnger.h"
#include "online/service_addresses.h"
#include "online/web_lists.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/msgbox/message_box.h"
#include "platform/window/edit_control.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "ui/options/option_dialog.h"
#include "ui/songlist/list_commands.h"

namespace orvo::ui {

using namespace platform;

namespace {

constexpr wchar_t kFavouritesFile[] = L"favorite.m3u";
// Joined to the service address with nothing between them, so the address has to bring its own
// closing slash.
constexpr char kListIndexPath[] = "xml/list.xml";
// The search asks for this many songs from the first.
constexpr int kSearchSize = 200;

// The call's result is not looked at, so callers test the pointer instead. The caller gets a
// reference of its own, given back when the pointer goes out of scope.
ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

// A snapshot holding one reference per list. Callers may therefore remove lists from the library
// while walking it, which by index would skip the neighbour of each removed list. A null library
// gives an empty snapshot, so callers can loop without a test.
std::vector<ComPtr<IMediaList>> LibraryLists(IMediaLibrary* library) {
    std::vector<ComPtr<IMediaList>> lists;
    if (!library) return lists;
    const unsigned count = library->GetCount();
    for (unsigned i = 0; i < count; ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(static_cast<int>(i), list.put())) && list) lists.push_back(list);
    }
    return lists;
}

// Compares the class name without regard to case, so "Edit" and "EDIT" both count. A name too long
// for the buffer is cut, but it could not equal "edit" anyway. Other classes that take text, such
// as rich edit controls, do not match.
bool IsEditWindow(HWND hwnd) {
    wchar_t name[32];
    if (!GetClassName(hwnd, name, 32)) return false;
    std::wstring lower(name);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return lower == L"edit";
}

}  // namespace

// The hint shown in an unused box counts as no input. One forbidden character anywhere refuses the
// whole text: "AC/DC" fails for its slash, "rock 80s" passes.
bool IsSearchableText(const std::wstring& text) {
    if (text.empty() || text == kSearchHint) return false;
    return text.find_first_of(L"#$%&()*/<>?[\\]^{|}~@") == std::wstring::npos;
}

FrameMediaList::FrameMediaList(HWND owner) : owner_(owner) {}

FrameMediaList::~FrameMediaList() {
    // A window still standing goes first: its destruction stops the client.
    if (hwnd()) DestroyWindow();
    // Does something only if OnDestroy has not disconnected already, which the flag tells.
    DisconnectListManager();
}

HWND FrameMediaList::CreateLibraryWindow(ISyncPlayer* player) {
    player_ = player;
    // Made at the theme's own size, so that its controls lie where the theme
    // put them; the remembered place is taken at creation.
    RECT rect{0, 0, 360, 330};
    // The 360 by 330 rectangle above is the starting value, for the theme to replace with its own.
    Skin::ThemeFrameRect(nullptr, kThemeWindow, &rect);
    HWND hwnd = CreateFrame(kMediaListClass, L"播放列表", rect, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            WS_EX_TOOLWINDOW);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Made on first use, with its three signals connected once, before any request can go out. The
// slots run on the bot's client thread, so they may not touch the tree or the library directly.
web::WebBot* FrameMediaList::web_bot() {
    if (!web_bot_) {
        web_bot_ = std::make_unique<web::WebBot>(online::ServiceAddress(online::kMusicSearch));
        web_bot_->SignalSearch.connect(this, &FrameMediaList::OnSearchResult);
        web_bot_->SignalList.connect(this, &FrameMediaList::OnWebLists);
        web_bot_->SignalAllLists.connect(this, &FrameMediaList::OnListIndex);
    }
    return web_bot_.get();
}

HWND FrameMediaList::Child(int id) const { return hwnd() ? GetDlgItem(hwnd(), id) : nullptr; }

// Gives the place in client coordinates whether the theme made the id a child window or a
// windowless shape. Windows report screen coordinates and are converted; a shape's rectangle is
// used as it is. An id that is neither gives an all-zero rectangle.
RECT FrameMediaList::ChildRect(int id) const {
    RECT rc{0, 0, 0, 0};
    if (HWND child = Child(id)) {
        GetWindowRect(child, &rc);
        POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
        platform::ScreenToClient(hwnd(), &corners[0]);
        platform::ScreenToClient(hwnd(), &corners[1]);
        rc = RECT{static_cast<LONG>(corners[0].x), static_cast<LONG>(corners[0].y), static_cast<LONG>(corners[1].x),
                  static_cast<LONG>(corners[1].y)};
    } else if (Skin::Shape* shape = const_cast<FrameMediaList*>(this)->FindShape(id)) {
        rc = shape->rect();
    }
    return rc;
}

// The counterpart of ChildRect, taking the same client coordinates. Stacking order and activation
// stay as they are, and an unknown id does nothing.
void FrameMediaList::MoveChild(int id, const RECT& rc) {
    if (HWND child = Child(id)) {
        SetWindowPos(child, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (Skin::Shape* shape = FindShape(id)) {
        shape->Move(nullptr, &rc, SWP_NOZORDER);
    }
}

// ---- creation and destruction ------------------------------------------------

void FrameMediaList::OnCreate(HWND hwnd) {
    window_ = hwnd;
    GetConfig(config_.put());
    RECT client;
    GetClientRect(hwnd, &client);
    // Measured before RestorePlace, while the controls still lie where the theme put them.
    // followers_ is empty until RecordFollowers, so a resize in between moves no control, and the
    // recorded rectangles belong to this size.
    design_size_ = POINT{client.right, client.bottom};
    if (HWND tree = Child(kTreeControl)) tree_.Attach(tree);
    HWND list = Child(kListControl);
    if (list) view_.Attach(list);
    RestorePlace(config_.get());
    if (tree_.hwnd()) {
        FillTree();
        tree_.ExpandRoots();
        ComPtr<IConfig> config = config_;
        const wchar_t* last = config ? config->GetString(L"ml.query-rss-time") : nullptr;
        // A missing setting is passed as empty text, the same as no earlier query.
        if (online::OnlineListsDue(last ? last : L"", static_cast<int64_t>(std::time(nullptr)))) {
            web_bot()->RequestAllLists(online::ServiceAddress(online::kListIndex) + kListIndexPath);
        } else {
            // In the other branch the favourites list waits for OnWebListsArrived, which makes it
            // once at least one web list has come.
            EnsureFavoritesBox();
        }
    }
    if (list) {
        // The columns must exist before a list is selected: a new selection makes the tree send
        // TVN_SELCHANGEDW, on which OnNotify fills this view.
        MediaListView::InsertColumns(list);
        tree_.SelectCurrentList();
    }
    const RECT tree_rect = ChildRect(kTreeControl), list_rect = ChildRect(kListControl);
    if (Child(kTreeControl) && list) {
        // The bar fills the gap the theme leaves between the two controls: a tree ending at 120
        // and a list starting at 124 give a bar 4 wide, as high as the tree.
        splitter_ = new ShapeSplitter;
        const RECT place{tree_rect.right, tree_rect.top, list_rect.left, tree_rect.bottom};
        splitter_->Create(L"ShapeSplitter", hwnd, &place, L"", WS_VISIBLE, 0, kSplitter, 0, nullptr);
        // Once added, the shape belongs to the container, which deletes it. If it is refused it is
        // still ours, and splitter_ goes back to null because other methods test it before use.
        if (!AddShape(splitter_)) {
            delete splitter_;
            splitter_ = nullptr;
        }
    }
    // The search box hands Enter to the window, which searches.
    if (HWND edit = Child(kSearchEdit); edit && edit_.SubclassWindow(edit)) edit_.Init();
    RecordFollowers();
    if (config_ && config_->GetBool(L"ui.staytop"))
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Connected at the end, when the tree and the view are ready for what the list manager's
    // client may send.
    ConnectListManager();
}

void FrameMediaList::FillTree() {
    ComPtr<IMediaLibrary> library = Library();
    for (const ComPtr<IMediaList>& list : LibraryLists(library.get())) {
        const std::wstring name = ListNameCopy(list.get());
        const int type = list->GetType();
        tree_.AddList(type, name.c_str(), list.get());
        // Type and name must both match, so another list of the download type is shown in the tree
        // but not connected to the view.
        if (type == kDownloadList && name == kDownloadListName) view_.ConnectDownloadList(list.get());
    }
}

void FrameMediaList::RecordFollowers() {
    // The tree and the list stretch with the window; the buttons under them
    // keep to the bottom edge, the close and minimise buttons to the right.
    followers_.clear();
    const RECT list = ChildRect(kListControl);
    // The two flags say whether the right and the bottom edge follow the window. The tree's right
    // edge does not, since it belongs to the splitter.
    followers_.push_back({kTreeControl, ChildRect(kTreeControl), false, true});
    followers_.push_back({kListControl, list, true, true});
    // An id the theme leaves out is skipped, because ChildRect would record a zero rectangle for
    // it.
    for (int id : {3, static_cast<int>(kClose)})
        if (Child(id) || FindShape(id)) followers_.push_back({id, ChildRect(id), true, false});
    // Only buttons that start at or below the list's bottom edge follow it. With a list ending at
    // 300, a button at 305 moves with the window and one at 20 stays put.
    for (int id : {kAddMenu, kRemoveMenu, kModeMenu, kListMenu})
        if (FindShape(id) && ChildRect(id).top >= list.bottom) followers_.push_back({id, ChildRect(id), false, true});
}

// Works from the recorded theme rectangles, not from the last position, so repeated resizing adds
// up no error. From a design width of 360 to 400, dx is 40: a list edge recorded at 350 goes to
// 390, and a close button recorded at 340 moves to 380 with its width kept.
void FrameMediaList::OnFrameSized(int cx, int cy) {
    if (followers_.empty()) return;
    const int dx = cx - design_size_.x, dy = cy - design_size_.y;
    for (const Follower& f : followers_) {
        RECT now = ChildRect(f.id);
        RECT to = now;
        if (f.id == kTreeControl || f.id == kListControl) {
            // The splitter may have moved the inner edges; the outer ones follow.
            if (f.right) to.right = f.rect.right + dx;
            if (f.bottom) to.bottom = f.rect.bottom + dy;
        } else {
            const int w = now.right - now.left, h = now.bottom - now.top;
            if (f.right) to.left = f.rect.left + dx;
            if (f.bottom) to.top = f.rect.top + dy;
            to.right = to.left + w;
            to.bottom = to.top + h;
        }
        if (to.left != now.left || to.top != now.top || to.right != now.right || to.bottom != now.bottom)
            MoveChild(f.id, to);
    }
    // Comes after the loop because it copies the tree's new bottom edge. The bar's left and right
    // edges are left where the user dragged them.
    if (splitter_) {
        RECT bar = splitter_->rect();
        bar.bottom = ChildRect(kTreeControl).bottom;
        splitter_->Move(nullptr, &bar, SWP_NOZORDER);
    }
}

// Takes a point in client coordinates and returns a hit-test code, or 0 when the point is not on
// the sizing border.
LRESULT FrameMediaList::BorderHitTest(POINT p) const {
    RECT client;
    GetClientRect(hwnd(), &client);
    if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) return 0;
    // A shape on the border (the splitter pushed to an edge) stays reachable.
    if (HitShape(p)) return 0;
    // Corners are tested before edges, since a corner point satisfies both of its edges. With a
    // border of 4 and a client width of 360, x from 0 to 3 is left and from 356 to 359 is right.
    const bool left = p.x < kSizingBorder, right = p.x >= client.right - kSizingBorder;
    const bool top = p.y < kSizingBorder, bottom = p.y >= client.bottom - kSizingBorder;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return 0;
}

void FrameMediaList::OnSizing(WPARAM edge, RECT* rect) {
    // At least kMinListWidth of list right of the splitter, and kMinHeight.
    int min_width = kMinListWidth;
    if (splitter_) {
        const RECT list = ChildRect(kListControl);
        RECT client;
        GetClientRect(hwnd(), &client);
        // The width needed is everything up to the bar's right edge, the least list width, and the
        // margin the theme keeps right of the list. A bar ending at 124, a least width of 150 and
        // a list ending at 350 in a client of 360 give 124 + 150 + 10 = 284. A list reaching past
        // the client edge counts as no margin.
        min_width = splitter_->rect().right + kMinListWidth + std::max(0, static_cast<int>(client.right - list.right));
    }
    const bool moves_left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool moves_top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    // The edge being dragged gives way and the opposite one stands still. Otherwise the window
    // would slide across the screen once it reached its least size.
    if (rect->right - rect->left < min_width) {
        if (moves_left)
            rect->left = rect->right - min_width;
        else
            rect->right = rect->left + min_width;
    }
    if (rect->bottom - rect->top < kMinHeight) {
        if (moves_top)
            rect->top = rect->bottom - kMinHeight;
        else
            rect->bottom = rect->top + kMinHeight;
    }
}

// x is the bar's new left edge in client coordinates. The tree ends there and the list starts
// kSplitterWidth further on, so the three pieces stay joined. Only these inner edges change, and
// OnFrameSized keeps them on later resizes.
void FrameMediaList::OnSplitterMoved(int x) {
    RECT client;
    GetClientRect(hwnd(), &client);
    if (x > client.right) x = client.right - kSplitterWidth;
    RECT tree = ChildRect(kTreeControl), list = ChildRect(kListControl);
    tree.right = x;
    list.left = x + kSplitterWidth;
    MoveChild(kTreeControl, tree);
    MoveChild(kListControl, list);
    if (splitter_) {
        RECT bar = splitter_->rect();
        bar.left = x;
        bar.right = x + kSplitterWidth;
        splitter_->Move(nullptr, &bar, SWP_NOZORDER);
    }
    RedrawRect(nullptr, TRUE);
}

// Draws a line one pixel wide just outside the search box: a box from 20,10 to 120,28 is framed
// from 19,9 to 121,29. It has to lie outside, because the window clips its children out of its own
// painting. Without a box, a scheme or a border colour nothing is drawn.
void FrameMediaList::PaintOverBackground(HDC dc) {
    HWND edit = Child(kSearchEdit);
    Skin::ISkinScheme* scheme = GetScheme();
    COLORREF border = 0;
    if (!edit || !scheme || !scheme->GetColor(CMacEdit::kColourOwner, 0, 0, CMacEdit::kBorderColour, &border)) return;
    RECT around = ChildRect(kSearchEdit);
    around.left -= 1;
    around.top -= 1;
    around.right += 1;
    around.bottom += 1;
    HBRUSH brush = CreateSolidBrush(border);
    FrameRect(dc, &around, brush);
    DeleteObject(brush);
}

void FrameMediaList::OnDestroy(HWND) {
    // Raised first, because the client threads read it before each hand-over and the steps below
    // take away what they would reach.
    closing_ = true;
    // No answer of the list manager's client may reach the window from here on.
    DisconnectListManager();
    // The window still exists at this point, so its place can be read.
    SavePlace(config_.get());
    // Its thread may wait in a hand-over to this window; that gives up in time.
    web_bot_.reset();
    // Viewing a list loads it, so closing unloads what is loaded, apart from the current list and
    // the download lists. With no library the loop runs over an empty snapshot.
    ComPtr<IMediaLibrary> library = Library();
    ComPtr<IMediaList> current;
    if (library) library->GetCurrentList(current.put());
    for (const ComPtr<IMediaList>& list : LibraryLists(library.get()))
        if (list->IsLoaded() && list.get() != current.get() && list->GetType() != kDownloadList) list->Unload();
    {
        std::lock_guard<std::mutex> lock(index_mutex_);
        pending_indexes_.clear();
    }
    edit_.UnsubclassWindow();
    splitter_ = nullptr;  // the container deletes its shapes
    window_ = nullptr;
}

// Web lists from the manager's bot go to the same slot as those from the window's own bot. Without
// a manager the flag stays false and DisconnectListManager has nothing to do.
void FrameMediaList::ConnectListManager() {
    online::list_mnger* manager = online::GetListManager();
    if (!manager) return;
    manager->bot()->SignalList.connect(this, &FrameMediaList::OnWebLists);
    manager->SignalUnsubscribeTitle.connect(this, &FrameMediaList::OnUnsubscribe);
    list_manager_connected_ = true;
}

void FrameMediaList::DisconnectListManager() {
    if (!list_manager_connected_) return;
    // Cleared here so that the destructor's call after OnDestroy ends at the test above.
    list_manager_connected_ = false;
    online::list_mnger* manager = online::GetListManager();
    manager->bot()->SignalList.disconnect(this);
    manager->SignalUnsubscribeTitle.disconnect(this);
}

// ---- the message map ----------------------------------------------------------

BOOL FrameMediaList::ProcessFrameMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    // TRUE means the message is answered with result; FALSE leaves it to the frame. Creation and
    // destruction return FALSE so that the frame still does its own share.
    result = 0;
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd);
        return FALSE;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return FALSE;
    case WM_CLOSE:
        if (!owner_) return FALSE;
        // With an owner, closing destroys nothing here: the owner gets a command under the same id
        // the splitter shape bears. Without an owner the message takes its usual course.
        platform::PostMessage(owner_, WM_COMMAND, kSplitter, 0);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wparam)) ? TRUE : FALSE;
    case WM_NOTIFY:
        result = OnNotify(wparam, reinterpret_cast<NMHDR*>(lparam));
        return TRUE;
    case WM_KEYDOWN:
        if (wparam != static_cast<WPARAM>(VK_RETURN)) return FALSE;
        StartSearch(false);
        return TRUE;
    case WM_SIZING:
        OnSizing(wparam, reinterpret_cast<RECT*>(lparam));
        // Windows asks for TRUE after WM_SIZING when the rectangle was changed.
        result = TRUE;
        return TRUE;
    case WM_SPLITTER_MOVED:
        if (static_cast<int>(wparam) == kSplitter) OnSplitterMoved(static_cast<int>(lparam));
        return TRUE;
    case WM_WEB_LISTS:
        result = OnWebListsArrived(reinterpret_cast<IMediaList**>(wparam));
        return TRUE;
    case WM_SEARCH_RESULT:
        OnSearchArrived(reinterpret_cast<IMediaList*>(wparam), lparam != 0);
        result = 1;
        return TRUE;
    case WM_LIST_INDEX:
        TakeListIndexes();
        return TRUE;
    default:
        return FALSE;
    }
}

bool FrameMediaList::PreTranslateMessage(MSG* msg) {
    // The shapes' accelerator characters work for the window and its
    // controls, but never while the user types into an edit control.
    if (!msg || !hwnd() || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) return false;
    // Accepts messages for the window itself and its direct children, not for deeper descendants
    // or other windows.
    if (msg->hwnd != hwnd() && (!IsWindow(msg->hwnd) || GetParent(msg->hwnd) != hwnd())) return false;
    if (IsEditWindow(msg->hwnd)) return false;
    // The copy is addressed to the window, so a key pressed in the tree or the list is tried as if
    // the window had received it; the caller's message stays unchanged.
    MSG own = *msg;
    own.hwnd = hwnd();
    return TranslateAccelerator(&own);
}

bool FrameMediaList::OnCommand(unsigned id) {
    switch (id) {
    case kSearchButton: StartSearch(false); return true;
    case kSearchPlayButton: StartSearch(true); return true;
    case kCommandSwitchList: ActivateList(tree_.SelectedList()); return true;
    case kCommandCustomList: ShowOptionsDialog(kCustomListsPage); return true;
    default: return OnListCommand(id);
    }
}

LRESULT FrameMediaList::OnNotify(WPARAM wparam, NMHDR* hdr) {
    if (!hdr) return 0;
    if (static_cast<int>(wparam) == kTreeControl && hdr->hwndFrom == tree_.hwnd()) {
        switch (hdr->code) {
        case TVN_SELCHANGEDW: {
            auto* change = reinterpret_cast<NMTREEVIEWW*>(hdr);
            // A root item carries no list, so selecting it leaves the view as it was. A list is
            // loaded the first time it is looked at, before the view gets it.
            if (auto* list = reinterpret_cast<IMediaList*>(change->itemNew.lParam)) {
                if (!list->IsLoaded())
                    if (ComPtr<IMediaLibrary> library = Library()) library->LoadList(list);
                view_.SetList(list);
                SignalListShown(list);
            }
            break;  // passed on
        }
        case NM_DBLCLK:
            ActivateList(tree_.SelectedList());
            return 0;
        case TVN_BEGINLABELEDITW: {
            // Only user lists are renamed; roots and other lists refuse.
            IMediaList* list = reinterpret_cast<IMediaList*>(reinterpret_cast<NMTVDISPINFOW*>(hdr)->item.lParam);
            // For this notification TRUE forbids the edit and FALSE allows it.
            return list && list->GetType() == kUserList ? FALSE : TRUE;
        }
        case TVN_ENDLABELEDITW: {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(hdr);
            IMediaList* list = reinterpret_cast<IMediaList*>(info->item.lParam);
            // The text is null when the user cancels the edit. FALSE keeps the old label, while
            // TRUE below makes the tree take the new one.
            if (!info->item.pszText || !list) return FALSE;
            list->SetName(info->item.pszText);
            return TRUE;
        }
        default:
            break;
        }
    }
    // Everything else goes back to the control that sent it.
    return platform::SendMessage(hdr->hwndFrom, OCM_NOTIFY, wparam, reinterpret_cast<LPARAM>(hdr));
}

// ---- lists --------------------------------------------------------------------

void FrameMediaList::ActivateList(IMediaList* list) {
    ComPtr<IMediaLibrary> library = Library();
    if (!list || !library) return;
    library->SetCurrentList(list);
    // A list that already has a current song keeps it, and an empty one has none to choose. Only
    // an index of -1 lets the play order pick a song.
    if (list->GetCurrentIndex() != -1 || list->GetCount() == 0) return;
    unsigned order = 0;
    // A stored number above kPlayRandom names no known order and leaves the list without a current
    // song.
    if (!config_ || !ReadConfigNumber(config_.get(), L"ml.nextpolicy", &order) || order > kPlayRandom) return;
    const int next = list->NextIndex(static_cast<int>(order));
    if (next != -1) list->SetCurrentIndex(next);
}

// Looks for an existing favourites list by type, so one under another name still counts and no
// second is made. The new list goes into the tree only after the library has accepted it.
void FrameMediaList::EnsureFavoritesBox() {
    ComPtr<IMediaLibrary> library = Library();
    if (!library) return;
    for (const ComPtr<IMediaList>& list : LibraryLists(library.get()))
        if (list->GetType() == kWebFavourites) return;
    ComPtr<IMediaList> box;
    if (FAILED(CreateMediaList(box.put())) || !box) return;
    box->SetName(kFavouritesListName);
    box->SetFileName(kFavouritesFile);
    box->SetType(kWebFavourites);
    if (FAILED(library->AddList(box.get()))) return;
    tree_.AddList(kWebFavourites, kFavouritesListName, box.get());
    tree_.ExpandRoot(kWebFavourites);
}

void FrameMediaList::OnUnsubscribe(const std::wstring& title) {
    // A web list is named by its title cut before "歌曲" or "主打歌": that
    // name is the title's list too, or a list so titled could never go.
    ComPtr<IMediaLibrary> library = Library();
    for (const ComPtr<IMediaList>& list : LibraryLists(library.get()))
        if (online::IsWebListOf(list.get(), title)) library->RemoveList(list.get());
}

// ---- online answers -------------------------------------------------------------

void FrameMediaList::OnListIndex(const web::AllLists* index, const std::string&) {
    // Client thread. The library and the settings belong to the UI thread,
    // so the index goes there to be read.
    HWND window = window_.load();
    if (!index || !window || closing_) return;
    {
        std::lock_guard<std::mutex> lock(index_mutex_);
        // Copied, because the message below is only posted and this slot returns before the UI
        // thread reads the index.
        pending_indexes_.push_back(*index);
    }
    platform::PostMessage(window, WM_LIST_INDEX, 0, 0);
}

void FrameMediaList::TakeListIndexes() {
    std::deque<web::AllLists> indexes;
    {
        std::lock_guard<std::mutex> lock(index_mutex_);
        // Takes the whole queue at once and frees the lock before the slower library and request
        // work. If two indexes were queued, the first message handles both and the second finds
        // the queue empty.
        indexes.swap(pending_indexes_);
    }
    if (closing_) return;
    ComPtr<IMediaLibrary> library = Library();
    for (const web::AllLists& index : indexes) {
        // Read again for each index, since the line at the end of the loop sets it: in a first run
        // only the first index of a batch is handled as the first.
        const bool notfirst = config_ && config_->GetBool(L"ml.notfirst");
        for (const std::string& link : online::ListLinksToRequest(index, notfirst, library.get()))
            web_bot()->RequestList(link);
        if (!notfirst && config_) config_->SetString(L"ml.notfirst", L"1");
    }
}

void FrameMediaList::OnWebLists(const web::RSSList* answer, const std::string&) {
    // Client thread: the lists are made here, then handed over whole.
    if (!answer) return;
    // One slot more than there are groups, for the closing null by which the receiver counts.
    // Groups that yield no list leave no hole: three groups with one failure fill slots 0 and 1,
    // and the null goes into slot 2.
    auto* lists = new IMediaList*[answer->groups.size() + 1];
    size_t n = 0;
    for (const web::RSSGroup& group : answer->groups) {
        ComPtr<IMediaList> list = online::WebListToMediaList(group, std::wstring());
        // The array carries the reference from here on, so it outlives the smart pointer.
        if (list) lists[n++] = list.Detach();
    }
    lists[n] = nullptr;
    HWND window = window_.load();
    DWORD_PTR taken = 0;
    // Sent, not posted, so that this thread learns whether the window took the lists; it waits for
    // at most about kHandOverMs. After a nonzero return OnWebListsArrived has released the lists
    // and deleted the array.
    if (window && !closing_ &&
        SendMessageTimeout(window, WM_WEB_LISTS, reinterpret_cast<WPARAM>(lists), 0, SMTO_BLOCK, kHandOverMs, &taken))
        return;  // the window owns them now
    for (size_t i = 0; i < n; ++i) lists[i]->Release();
    delete[] lists;
    SignalListsDropped(static_cast<int>(n));
}

LRESULT FrameMediaList::OnWebListsArrived(IMediaList** lists) {
    if (!lists) return 0;
    int n = 0;
    while (lists[n]) ++n;
    // Even a closing window has accepted the array, so it frees everything and still answers 1.
    if (closing_) {
        for (int i = 0; i < n; ++i) lists[i]->Release();
        delete[] lists;
        return 1;
    }
    const std::time_t now = std::time(nullptr);
    if (config_) {
        config_->SetInt(L"ml.query-rss", 1);
        // Seconds since the epoch as text, which OnCreate reads to decide whether a new query is
        // due. It is written for an answer with no lists too, so an empty answer also counts as a
        // query made.
        config_->SetString(L"ml.query-rss-time", std::to_wstring(static_cast<long long>(now)).c_str());
        config_->SetString(L"ml.query-rss-strtime", online::ArrivalTimeText(now).c_str());
    }
    ComPtr<IMediaLibrary> library = Library();
    if (n > 0) EnsureFavoritesBox();
    for (int i = 0; i < n; ++i) {
        IMediaList* list = lists[i];
        const std::wstring name = ListNameCopy(list);
        if (library) {
            // A web list of the same name is replaced: the old one goes before the new one is
            // added. Lists of other types with that name are left alone.
            for (const ComPtr<IMediaList>& old : LibraryLists(library.get()))
                if (old->GetType() == kWebList && ListNameCopy(old.get()) == name) library->RemoveList(old.get());
            if (SUCCEEDED(library->AddList(list))) tree_.AddList(kWebList, name.c_str(), list);
        }
        // Gives back the reference the array carried, whether or not the library accepted the
        // list.
        list->Release();
    }
    tree_.ExpandRoot(kWebList);
    delete[] lists;
    SignalListsArrived(n);
    return 1;
}

// Returns true only when a search has really been sent. Text beyond kSearchLength is cut off
// before it is checked, so a forbidden character past that point does no harm.
bool FrameMediaList::StartSearch(bool and_play) {
    HWND edit = Child(kSearchEdit);
    if (!edit) return false;
    std::wstring text = GetWindowText(edit);
    if (text.size() > static_cast<size_t>(kSearchLength)) text.resize(kSearchLength);
    if (!IsSearchableText(text)) return false;
    if (!online::ServiceSetUp(online::kMusicSearch)) {
        // Said every time: a search that shows nothing looks like a hang.
        MessageBox(hwnd(), kSearchNotSetUpText, kProgramCaption, MB_OK | MB_ICONWARNING);
        return false;
    }
    ComPtr<IMediaLibrary> library = Library();
    ComPtr<IMediaList> known;
    // Search results are looked up by the text searched for, so the same words do not go to the
    // service twice while their result is in the library.
    if (library && SUCCEEDED(library->FindList(text.c_str(), kSearchResult, known.put())) && known) {
        // Searched before: that result is shown again, and nothing plays.
        if (HTREEITEM item = tree_.FindChildByName(kSearchResult, text.c_str())) TreeView_SelectItem(tree_.hwnd(), item);
        if (Skin::Shape* pressed = FindShape(and_play ? kSearchPlayButton : kSearchButton)) pressed->Enable(true);
        return false;
    }
    web::WebBot* bot = web_bot();
    if (!bot || !bot->Search(text, 0, kSearchSize)) return false;
    // Set only after the bot accepted the search, so a refused one leaves the mode and the buttons
    // untouched. OnSearchArrived uses the mode up and enables the buttons again.
    search_mode_ = and_play ? kSearchAndPlay : kSearchShow;
    EnableSearchButtons(false);
    return true;
}

void FrameMediaList::EnableSearchButtons(bool enable) {
    for (int id : {kSearchButton, kSearchPlayButton})
        if (Skin::Shape* button = FindShape(id)) button->Enable(enable);
}

void FrameMediaList::OnSearchResult(const web::SearchResult* result, const std::string&) {
    // Client thread.
    HWND window = window_.load();
    ComPtr<IMediaList> list;
    if (result) list = online::SearchResultToMediaList(*result);
    IMediaList* handed = list.get();
    // Failure means no answer at all. An answer from which no list could be made arrives as a null
    // list with this at 0, and the user gets no failure box for it.
    const LPARAM failed = result ? 0 : 1;
    DWORD_PTR taken = 0;
    if (window && !closing_ &&
        SendMessageTimeout(window, WM_SEARCH_RESULT, reinterpret_cast<WPARAM>(handed), failed, SMTO_BLOCK, kHandOverMs,
                           &taken)) {
        if (handed) list.Detach();  // the window took the reference
        return;
    }
    if (handed) SignalListsDropped(1);
    // The search still ended: the buttons come back.
    if (window && !closing_) platform::PostMessage(window, WM_SEARCH_RESULT, 0, failed);
}

void FrameMediaList::OnSearchArrived(IMediaList* list, bool failed) {
    ComPtr<IMediaList> taken;
    // Takes over the sender's reference without adding one, so it is released on every way out,
    // the early return included. A null list is allowed.
    taken.Attach(list);
    // Read and cleared in one step, so a second message for the same search finds kSearchNone and
    // brings up no second failure box.
    const int mode = search_mode_.exchange(kSearchNone);
    if (closing_) return;
    if (taken) {
        ComPtr<IMediaLibrary> library = Library();
        if (library && SUCCEEDED(library->AddList(taken.get()))) {
            const std::wstring name = ListNameCopy(taken.get());
            if (HTREEITEM item = tree_.AddList(kSearchResult, name.c_str(), taken.get()))
                TreeView_SelectItem(tree_.hwnd(), item);
            // An empty result is shown but does not replace the current list. Otherwise the list
            // is made current first, and then its first song is chosen.
            if (mode == kSearchAndPlay && taken->GetCount() > 0) {
                library->SetCurrentList(taken.get());
                taken->SetCurrentIndex(0);
            }
        }
    }
    // Reached with or without a list, and also when the library refused it, so a finished search
    // does not leave the buttons disabled.
    EnableSearchButtons(true);
    SignalSearchDone(taken.get());
    // The buttons are back first: the box waits for the user.
    if (failed && mode != kSearchNone) MessageBox(hwnd(), kSearchFailedText, kProgramCaption, MB_OK | MB_ICONWARNING);
}

}  // namespace orvo::ui
