// Menus: popup menus made in code or loaded from the program's menu tables,
// their items (commands, separators, submenus) with grey, check, radio and
// default marks, and the calls that change them. A menu is a record of the
// layer; it becomes a real menu on screen only while TrackPopupMenu shows it.
#pragma once

#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace platform {

// A menu handle is an opaque number, checked on every use and never reused.
struct HMENU__;
using HMENU = HMENU__*;

// Item flags: how an item is given (AppendMenu, InsertMenu) and what
// GetMenuState reports.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;

// What the failing state queries answer.
constexpr UINT kMenuItemNotFound = 0xFFFFFFFFu;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every submenu it holds. A submenu handle taken from
// another menu (GetSubMenu) belongs to that menu and is destroyed with it.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// MF_POPUP items take a menu handle as id_or_submenu. A menu nobody holds
// becomes the new item's submenu; one that another menu already holds is
// copied, so that each menu can be changed and destroyed on its own.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text);
// Inserts before the item at `position` (MF_BYPOSITION; past the end appends)
// or before the item with that command (MF_BYCOMMAND, searched through the
// submenus too; the new item goes into the menu holding it).
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text);
// DeleteMenu destroys a removed submenu; RemoveMenu leaves it to the caller,
// as a menu nobody holds.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);

// Both answer the previous MF_CHECKED or MF_GRAYED|MF_DISABLED bits, or
// kMenuItemNotFound.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Among the items first to last (commands within the menu that holds `first`,
// or positions), checks `check` with a radio mark and unchecks the others.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// item -1 (kMenuItemNotFound) clears the default.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT flags);

HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The command of the item at the position; kMenuItemNotFound for a submenu or
// a position out of range.
UINT GetMenuItemID(HMENU menu, int position);
// The item's flags; for a submenu also its item count in bits 8 to 15.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the text with its terminating zero (cut to max_count); returns its
// length, 0 when there is no such item. A null buffer asks for the length.
int GetMenuString(HMENU menu, UINT item, wchar_t* buffer, int max_count, UINT flags);

// One item of a menu table: a command, a separator or a submenu with items.
struct MenuTemplateItem {
    UINT id = 0;
    std::wstring text;
    UINT flags = MF_STRING;  // MF_SEPARATOR, MF_POPUP, and any marks
    std::vector<MenuTemplateItem> items;
};
inline MenuTemplateItem MenuCommand(UINT id, std::wstring text, UINT marks = 0) {
    return {id, std::move(text), MF_STRING | marks, {}};
}
inline MenuTemplateItem MenuSeparator() { return {0, {}, MF_SEPARATOR, {}}; }
inline MenuTemplateItem MenuPopup(std::wstring text, std::vector<MenuTemplateItem> items) {
    return {0, std::move(text), MF_POPUP, std::move(items)};
}

// The program's menu tables: LoadMenu builds a fresh menu (a bar whose items
// are the table's entries) from the table registered under the id. Registering
// an id again replaces its table.
void RegisterMenuResource(UINT resource_id, std::vector<MenuTemplateItem> items);
// instance is ignored: every table belongs to the program. Null for an id
// without a table.
HMENU LoadMenu(void* instance, UINT resource_id);
// A menu made from a table directly.
HMENU LoadMenuIndirect(const std::vector<MenuTemplateItem>& items);

// What a menu holds, as a table: for inspecting menus before they are shown.
struct MenuEntry {
    UINT id = 0;
    std::wstring text;
    UINT flags = 0;
    std::vector<MenuEntry> items;
};
std::vector<MenuEntry> DescribeMenu(HMENU menu);
// One line per entry, submenus followed by their items: "item POS ID FLAGS
// TEXT", "sub POS TEXT", "sep POS"; POS counts from 0 with a dot per level
// ("4.2"), FLAGS is "-" or any of g (grey), c (check), r (radio). UTF-8.
std::vector<std::string> MenuListing(HMENU menu);
// True when the menu (or a submenu) holds an enabled command item with this id.
bool MenuOffersCommand(HMENU menu, UINT id);

}  // namespace platform
