// The menus of the play-list and library window: menu resource 211 (the
// download, "添加到" and button menus) and the song list's and the library
// tree's submenus of menu 128, with the command numbers they carry. The
// tables are registered with the program's other menus (RegisterProgramMenus).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/menu/menu.h"

namespace orvo {

inline constexpr platform::UINT kListMenuResource = 211;

// Submenus of menu 211.
inline constexpr int kDownloadSubmenu = 0;
inline constexpr int kAddToSubmenu = 1;
inline constexpr int kAddButtonSubmenu = 4;
inline constexpr int kRemoveButtonSubmenu = 5;
inline constexpr int kListButtonSubmenu = 6;
inline constexpr int kModeButtonSubmenu = 7;
// Submenus of menu 128 beside the shared one (0).
inline constexpr int kSongItemSubmenu = 1;
inline constexpr int kPlaylistsSubmenu = 2;

// The commands of the library window, its song list and its tree.
enum ListCommandId : unsigned {
    ID_LIST_ADD_FILES = 40001,
    ID_LIST_ADD_FOLDER = 40002,
    ID_LIST_IGNORED_1 = 40003,
    ID_LIST_IGNORED_2 = 40004,
    ID_LIST_ADD_URL = 40005,
    ID_LIST_REMOVE_DUPLICATES = 40007,
    ID_LIST_REMOVE_BROKEN = 40009,
    ID_LIST_DELETE_FILES = 40011,
    ID_LIST_PLAY = 40012,  // the song list: play the row; the tree: switch to the list
    ID_LIST_PROPERTIES = 40013,
    ID_LIST_REMOVE_SELECTED = 40014,
    ID_LIST_REMOVE_ALL = 40016,
    ID_LIST_NEW = 40017,
    ID_LIST_LOAD_FILE = 40019,
    ID_LIST_SAVE = 40020,
    ID_LIST_DELETE = 40021,
    ID_LIST_SAVE_ALL = 40022,
    ID_LIST_ADD_LIST = 40023,
    ID_LIST_SHOW_IN_FOLDER = 50032,
    ID_LIST_RENAME = 50043,
    ID_LIST_DOWNLOAD = 50075,
    ID_LIST_STOP_DOWNLOAD = 50077,
    ID_LIST_RESUME_DOWNLOAD = 50080,
    ID_LIST_CANCEL_DOWNLOAD = 50086,
    ID_LIST_OPTIONS = 50091,
    ID_ADD_TO_PLACEHOLDER = 51062,
    ID_ADD_TO_FIRST = 51063,  // + the library's list number, 0 to 255
    ID_ADD_TO_LAST = 51318,
};

// Menu 128's submenus 1 ("PlayList Item") and 2 ("Playlists").
platform::MenuTemplateItem SongItemMenuTable();
platform::MenuTemplateItem PlaylistsMenuTable();
// Menu 211 whole.
std::vector<platform::MenuTemplateItem> ListMenuTable();

// Marks the play-mode items of a menu (50034 to 50039): the radio mark on
// 50034 + ml.nextpolicy (2 when missing or unparsable; none outside 0 to 4)
// and the check on 50039 when ml.autoswitchlist is set. Without a settings
// store no mode is marked and 50039 is checked only when asked to.
void MarkPlayModes(platform::HMENU menu, IConfig* config, bool autoswitch_without_store);

// What a right click in the library tree hit.
struct TreeMenuHit {
    enum Kind { kNothing, kRoot, kChild } kind = kNothing;
    int root_type = 0;   // the list type of the root (hit or holding the child)
    std::wstring label;  // the child's label
};

// The tree menu's (menu 128, submenu 2) items greyed for what was hit;
// nothing when that hit shows no menu at all.
std::optional<std::vector<platform::UINT>> TreeMenuGreying(const TreeMenuHit& hit);
// Greys them in the menu; false when that hit shows no menu at all.
bool PrepareTreeMenu(platform::HMENU menu, const TreeMenuHit& hit);

}  // namespace orvo
