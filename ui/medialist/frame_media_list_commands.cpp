// The list commands of the play-list window and its four menu buttons: what
// the buttons' menus, the song list's empty-area menu, the tree's menu and
// the song list's forwarded deletes ask of the shown list or of the tree's
// selected list. The steps themselves live in ui/songlist/list_commands;
// here they meet the dialogs, the questions and the tree.
#include <string>
#include <vector>

#include "core/media_files.h"
#include "core/media_paths.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/dialog/message_beep.h"
#include "platform/menu/track_popup.h"
#include "platform/msgbox/message_box.h"
#include "platform/shell/file_manager.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/list_view.h"
#include "platform/window/tree_view.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/list_menus.h"
#include "ui/commands/main_command.h"
#include "ui/commands/shared_menu.h"
#include "ui/dialogs/open_files_dialog.h"
#include "ui/dialogs/open_url_dlg.h"
#include "ui/medialist/frame_media_list.h"
#include "ui/songlist/list_commands.h"

namespace orvo::ui {

using namespace platform;

namespace {

constexpr wchar_t kAddFilesTitle[] = L"打开媒体文件";
constexpr wchar_t kAddFolderTitle[] = L"选择包含媒体文件的目录";
constexpr wchar_t kListFileTitle[] = L"添加列表";
// Each half of the filter ends in its own zero: the description first, then the pattern.
constexpr wchar_t kListFileFilter[] = L"播放列表文件(*.m3u)\0*.m3u\0";
constexpr wchar_t kDeleteFilesQuestion[] = L"确定删除文件吗？";
constexpr wchar_t kListFileError[] = L"文件打开错误，请稍后再试。";

// Gives a counted pointer that is null when no library was handed out. Used as
// `TheLibrary().get()` in an argument, the temporary keeps its reference until that whole call has
// returned.
ComPtr<IMediaLibrary> TheLibrary() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

// Without a library, a list or a current list the answer is false. Identity is asked of the list
// through IsSame, not by comparing pointers.
bool IsLibraryCurrent(IMediaLibrary* library, IMediaList* list) {
    ComPtr<IMediaList> current;
    return library && list && SUCCEEDED(library->GetCurrentList(current.put())) && current && current->IsSame(list);
}

// The length is passed because the literal has zeros inside; built from the pointer alone, the
// string would end after the description and lose "*.m3u".
std::wstring ListFileFilter() {
    return QtFileFilter(std::wstring(kListFileFilter, sizeof(kListFileFilter) / sizeof(wchar_t)));
}

}  // namespace

// True means the id was dealt with, even when no list is shown and nothing happened; false comes
// only from the default branch. `shown` is borrowed from the view and may be null.
bool FrameMediaList::OnListCommand(unsigned id) {
    IMediaList* shown = view_.list();
    switch (id) {
    case kAddMenu:
    case kRemoveMenu:
    case kListMenu:
    case kModeMenu:
        ShowButtonMenu(static_cast<int>(id));
        return true;
    case ID_LIST_ADD_FILES:
        AddFiles();
        return true;
    case ID_LIST_ADD_FOLDER:
        if (shown) {
            const std::wstring folder = BrowseForFolder(hwnd(), kAddFolderTitle, AddFolderStart());
            // An empty folder name adds nothing and leaves the noted folder as it was.
            if (!folder.empty()) {
                NoteAddedFolder(folder);
                for (const std::wstring& path : ScanMediaFolder(folder, 2)) shown->AppendPath(path.c_str());
            }
        }
        return true;
    // Answered as handled without doing anything, so these ids do not reach the default branch.
    case ID_LIST_IGNORED_1:
    case ID_LIST_IGNORED_2:
        return true;
    case ID_LIST_ADD_URL:
        AddUrl();
        return true;
    case ID_LIST_REMOVE_DUPLICATES:
        RemoveDuplicateItems(shown);
        return true;
    case ID_LIST_REMOVE_BROKEN:
        RemoveBrokenItems(shown);
        return true;
    case ID_LIST_DELETE_FILES:
        DeleteSelectedFiles();
        return true;
    case ID_LIST_REMOVE_SELECTED:
        if (shown) {
            // The selected rows and the answer whether this is the library's current list are both
            // taken before anything is removed. The callback lets the removal move the player on
            // with ID_NEXT.
            RemoveSelectedItems(shown, ListView_GetSelectedRows(Child(kListControl)),
                                IsLibraryCurrent(TheLibrary().get(), shown), player_,
                                [this] { SendMainCommand(player_, ID_NEXT); });
        }
        return true;
    case ID_LIST_REMOVE_ALL:
        RemoveAllItems(shown);
        return true;
    case ID_LIST_NEW:
        NewList();
        return true;
    case ID_LIST_LOAD_FILE:
        if (shown) {
            const std::wstring path = GetOpenFileName(hwnd(), kListFileTitle, ListFileFilter());
            // The list file's entries join the list without a word to its
            // receivers: the view is shown the list again.
            if (!path.empty() && SUCCEEDED(shown->Load(path.c_str()))) view_.SetList(shown);
        }
        return true;
    case ID_LIST_ADD_LIST:
        AddListFile();
        return true;
    case ID_LIST_SAVE:
        // The test for a list matters: SaveLists takes null to mean every modified list, which is
        // the job of ID_LIST_SAVE_ALL.
        if (shown) SaveLists(shown);
        return true;
    case ID_LIST_SAVE_ALL:
        SaveLists(nullptr);
        return true;
    case ID_LIST_DELETE:
        DeleteSelectedList();
        return true;
    case ID_LIST_RENAME:
        // Only an item directly below a root can be renamed: it must carry a list and its parent
        // must carry none. Roots are inserted with a null list, so they fail the first test.
        if (HTREEITEM item = TreeView_GetSelection(tree_.hwnd());
            item && tree_.ListOf(item) && !tree_.ListOf(TreeView_GetParent(tree_.hwnd(), item)))
            TreeView_EditLabel(tree_.hwnd(), item);
        return true;
    default:
        // Both ends of the range belong to it. These ids go to the player as they are; an id
        // outside it is left to the caller.
        if (id >= ID_PLAYMODE_FIRST && id <= ID_AUTOSWITCH_LIST) {
            SendMainCommand(player_, id);
            return true;
        }
        return false;
    }
}

// Buttons other than the three named in the switch get the add menu. TrackPopupMenu is called
// without TPM_RETURNCMD, so the choice comes back to this window as a WM_COMMAND, not as a return
// value.
void FrameMediaList::ShowButtonMenu(int button) {
    int submenu = kAddButtonSubmenu;
    switch (button) {
    case kRemoveMenu: submenu = kRemoveButtonSubmenu; break;
    case kListMenu: submenu = kListButtonSubmenu; break;
    case kModeMenu: submenu = kModeButtonSubmenu; break;
    default: break;
    }
    // The menus are registered before LoadMenu asks for one of them; keep this order.
    RegisterProgramMenus();
    HMENU menu = LoadMenu(nullptr, kListMenuResource);
    if (!menu) return;
    if (HMENU popup = GetSubMenu(menu, submenu)) {
        // The menu is loaded afresh at each opening, so no marks from an earlier one have to be
        // cleared.
        if (button == kModeMenu) MarkPlayModes(popup, config_.get(), true);
        // Under the button, its left edge aligned.
        const RECT place = ChildRect(button);
        // ChildRect gives client coordinates but the menu wants screen ones: a button with left 10
        // and bottom 40, in a window whose client area starts at 200,100, opens its menu at
        // 210,140.
        POINT corner{place.left, place.bottom};
        ClientToScreen(hwnd(), &corner);
        TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN, corner.x, corner.y, 0, hwnd(), nullptr);
    }
    // This frees the popup too, as it is a submenu of the loaded menu.
    DestroyMenu(menu);
}

void FrameMediaList::AddFiles() {
    IMediaList* shown = view_.list();
    // Tested before the dialog opens, so nobody picks files that have no list to go to.
    if (!shown) return;
    for (const std::wstring& path : ShowOpenFilesDialog(GetMediaFileFilter(), kAddFilesTitle))
        shown->AppendPath(path.c_str());
}

void FrameMediaList::AddUrl() {
    IMediaList* shown = view_.list();
    if (!shown) return;
    OpenUrlDialog dialog(GetActiveWindow());
    // AddUrlItem gets two ways back into this window: a question answered by yes, no or cancel,
    // and the file dialog of AddFiles, which looks up the shown list again for itself.
    AddUrlItem(
        shown, dialog,
        [this](const std::wstring& text, const std::wstring& caption) {
            return MessageBox(hwnd(), text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
        },
        [this] { AddFiles(); });
}

void FrameMediaList::DeleteSelectedFiles() {
    IMediaList* shown = view_.list();
    if (!shown) return;
    // Anything but Yes, closing the box included, leaves the files alone.
    if (MessageBox(hwnd(), kDeleteFilesQuestion, kProgramCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
    const std::vector<TrashResult> results =
        DeleteItemFiles(shown, ListView_GetSelectedRows(Child(kListControl)), [](const std::wstring& path) {
            return MoveToTrash(path);
        });
    // Watchers are told only after all files have been tried, so a receiver cannot disturb the
    // deletion. Failed moves are reported too, with false.
    for (const TrashResult& result : results) SignalFileTrashed(result.path, result.moved);
}

void FrameMediaList::NewList() {
    ComPtr<IMediaLibrary> library = TheLibrary();
    ComPtr<IMediaList> list = AddNewList(library.get());
    if (!list) return;
    const std::wstring name = ListNameCopy(list.get());
    // The list is already in the library here; if the tree cannot take an item, it stays there and
    // only the selecting and naming are skipped.
    if (HTREEITEM item = tree_.AddList(kUserList, name.c_str(), list.get())) {
        TreeView_SelectItem(tree_.hwnd(), item);
        TreeView_EditLabel(tree_.hwnd(), item);
    }
}

void FrameMediaList::AddListFile() {
    // Unlike ID_LIST_LOAD_FILE, which adds a file's entries to the shown list, this makes a
    // separate list of it. Cancelling ends quietly; a file that gives no list brings the error
    // message.
    const std::wstring path = GetOpenFileName(hwnd(), kListFileTitle, ListFileFilter());
    if (path.empty()) return;
    ComPtr<IMediaList> list = AddListFromFile(TheLibrary().get(), path);
    if (!list) {
        MessageBox(hwnd(), kListFileError, kProgramCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    const std::wstring name = ListNameCopy(list.get());
    if (HTREEITEM item = tree_.AddList(kUserList, name.c_str(), list.get())) TreeView_SelectItem(tree_.hwnd(), item);
}

void FrameMediaList::SaveLists(IMediaList* list) {
    const std::vector<std::wstring> unsaved = SaveLibraryLists(TheLibrary().get(), list);
    if (unsaved.empty()) return;
    MessageBox(hwnd(), UnsavedFilesText(kUnsavedFilesLead, unsaved).c_str(), kProgramCaption, MB_OK | MB_ICONERROR);
}

// Acts on the item selected in the tree, not on the list the view shows.
void FrameMediaList::DeleteSelectedList() {
    HTREEITEM item = TreeView_GetSelection(tree_.hwnd());
    if (!item) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    IMediaList* list = tree_.ListOf(item);
    // Roots carry no list, and web lists cannot be deleted here; both are refused before the
    // question is asked.
    if (!list || list->GetType() == kWebList) return;
    const std::wstring question = L"确定删除列表“" + ListNameCopy(list) + L"”吗？";
    if (MessageBox(hwnd(), question.c_str(), kProgramCaption, MB_YESNO | MB_ICONWARNING) != IDYES) return;
    // The view lets go first; the library's removal takes the tree's item.
    ComPtr<IMediaList> kept(list);
    view_.SetList(nullptr);
    // `list` was only borrowed from the tree item, so `kept` holds a reference that keeps the
    // pointer usable for the search below, whatever the library releases.
    DeleteLibraryList(TheLibrary().get(), kept.get(), player_);
    // The removal event normally deletes the item already, and then the search finds nothing. This
    // catches an item that is still there, which would otherwise keep a pointer to a deleted list.
    if (HTREEITEM still = tree_.FindListItem(kept.get())) TreeView_DeleteItem(tree_.hwnd(), still);
}

}  // namespace orvo::ui
