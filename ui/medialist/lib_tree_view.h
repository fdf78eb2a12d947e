// The library tree: the left-hand pane of the play-list window. It shows the
// media library's lists under four roots by list type (user lists, web
// lists, search results, the web favourites box; the download list sits with
// the user lists), marks the library's current list in its own colour and
// follows the library's removals and replacements. Each list item carries
// its IMediaList as item data without a reference: the library keeps the
// list alive and tells the tree before it lets one go.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/event_dispatch.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/com/com_ptr.h"
#include "platform/window/tree_view.h"
#include "platform/window/window_subclass.h"
#include "skin/skin_scheme.h"

namespace orvo::ui {

// Commands of the tree's menu (menu 128, submenu 2).
constexpr int kTreeMenuSubmenu = 2;
constexpr int kCommandSwitchList = 40012;
constexpr int kCommandNewList = 40017;
constexpr int kCommandAddList = 40023;
constexpr int kCommandSaveList = 40020;
constexpr int kCommandDeleteList = 40021;
constexpr int kCommandCustomList = 50091;
constexpr int kCommandSaveAllLists = 40022;
constexpr int kCommandRenameList = 50043;

class LibTreeView : public platform::WindowSubclass,
                    public detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    // The colours, theme owner 22, properties 3802 to 3806.
    enum ColourIndex { kFocusText, kFocusBack, kText, kCurrentText, kBack, kColourCount };
    static constexpr int kColourOwner = 22;
    static constexpr int kFirstColourProperty = 3802;

    LibTreeView() = default;
    ~LibTreeView() override;

    // Subclasses the tree control and starts it: library and theme advice,
    // colours, root 0 "本地音乐", lines at the root.
    bool Attach(platform::HWND tree_control);
    // Ends what Attach started (also done at WM_DESTROY).
    void Stop();

    platform::HTREEITEM AddList(int type, const wchar_t* name, IMediaList* list);
    platform::HTREEITEM FindRootItem(int type) const;
    platform::HTREEITEM FindChildByName(int type, const wchar_t* name) const;
    // Selects the item of the library's current list (which shows it).
    void SelectCurrentList();
    // The item carrying the list, under any root; null when none does.
    platform::HTREEITEM FindListItem(IMediaList* list) const;
    // Opens every recorded root.
    void ExpandRoots();
    void ExpandRoot(int type);

    // The list of an item (null for roots and for none).
    IMediaList* ListOf(platform::HTREEITEM item) const;
    IMediaList* SelectedList() const { return ListOf(TreeView_GetSelection(hwnd())); }
    platform::HTREEITEM current_item() const { return current_item_; }
    platform::COLORREF colour(ColourIndex i) const { return colours_[i]; }
    platform::HWND hwnd() const { return subclassed(); }

    // The menu entries greyed for a right click on `hit` (null: nothing hit),
    // or nothing when no menu is shown there.
    std::optional<std::vector<int>> MenuGreying(platform::HTREEITEM hit) const;
    // Shows the tree's menu at the screen point ((-1, -1): the cursor).
    void ShowContextMenu(platform::POINT screen);

    // IMediaNotify
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int, IMediaList*, int, int, int) override {}
    void OnLibraryEvent(int code, IMediaList* list, IMediaList* other) override;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    platform::HTREEITEM InsertItem(platform::HTREEITEM parent, platform::HTREEITEM after, const wchar_t* text,
                                   IMediaList* list);
    platform::HTREEITEM AddRoot(int type, const wchar_t* name);
    int RootType(platform::HTREEITEM item) const;  // -1 for an item that is no root
    void ReadColours();
    platform::LRESULT OnCustomDraw(platform::NMTVCUSTOMDRAW* draw);

    std::vector<std::pair<platform::HTREEITEM, int>> roots_;
    platform::HTREEITEM current_item_ = nullptr;
    platform::ComPtr<Skin::ISkinScheme> scheme_;
    platform::COLORREF colours_[kColourCount] = {};
    bool started_ = false;
};

}  // namespace orvo::ui
