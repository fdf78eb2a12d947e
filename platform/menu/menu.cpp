/*
 * Keeps menus as records in one table keyed by handle number and looks the handle up again for
 * each query or change. Public calls take g_lock and then work through the helpers: Locate turns a
 * command or position into a menu and an index, while Insert and Build add items. Menus form
 * trees, where an item's submenu and that submenu's holder point at each other and have to change
 * together. Listings and command checks work on a snapshot made by DescribeMenu, not on the table.
 */
#include "platform/menu/menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/text_encoding.h"

namespace platform {
namespace {

// The marks a caller may store on an item. MF_BYPOSITION is not among them, so the lookup mode
// given to InsertMenu never ends up in an item's flags.
constexpr UINT kMarkFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK | MF_DEFAULT;

struct Item {
    UINT id = 0;
    std::wstring text;
    UINT flags = 0;          // MF_SEPARATOR or MF_POPUP, and the marks
    HMENU submenu = nullptr;  // MF_POPUP only; this item owns it
};

struct Menu {
    std::vector<Item> items;
    HMENU holder = nullptr;  // the menu whose item owns this one, if any
};

// Menus are used on the UI thread, but a handle may be checked from anywhere;
// one lock keeps the table whole.
std::recursive_mutex g_lock;
// A map entry stays in place while others are added, so a Menu pointer from Find holds until that
// menu is erased. Pointers to items do not survive an insertion or removal in their vector.
std::map<uintptr_t, Menu> g_menus;
uintptr_t g_next_handle = 0x10000;
std::map<UINT, std::vector<MenuTemplateItem>> g_resources;

// Null for a handle that is unknown or already destroyed. The caller holds g_lock for as long as
// it uses the pointer.
Menu* Find(HMENU menu) {
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == g_menus.end() ? nullptr : &it->second;
}

HMENU NewMenu() {
    const uintptr_t handle = g_next_handle++;
    g_menus.emplace(handle, Menu{});
    return reinterpret_cast<HMENU>(handle);
}

// Frees a whole subtree. The submenu handles are gathered before the erase, which frees the items
// naming them. The item in the holder is not touched here, so Remove and DestroyMenu take it out
// first.
void Destroy(HMENU menu) {
    Menu* m = Find(menu);
    if (!m) return;
    std::vector<HMENU> subs;
    for (const Item& item : m->items) {
        if (item.submenu) subs.push_back(item.submenu);
    }
    g_menus.erase(reinterpret_cast<uintptr_t>(menu));
    for (HMENU sub : subs) Destroy(sub);
}

// Deep copy of an existing menu: each submenu below it gets a new handle of its own. The holder of
// the topmost copy stays null until MakeItem sets it.
HMENU Copy(HMENU source) {
    const HMENU copy = NewMenu();
    // Copy the items first: making the copies of the submenus adds entries to
    // the table, which must not move the source under us.
    std::vector<Item> items = Find(source)->items;
    for (Item& item : items) {
        if (!item.submenu) continue;
        item.submenu = Copy(item.submenu);
        Find(item.submenu)->holder = copy;
    }
    Find(copy)->items = std::move(items);
    return copy;
}

struct Location {
    HMENU menu = nullptr;
    size_t index = 0;
};

// By position in this menu, or by command anywhere below it, depth first in
// item order.
bool Locate(HMENU menu, UINT item, UINT flags, Location* out) {
    Menu* m = Find(menu);
    if (!m) return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return false;
        *out = {menu, item};
        return true;
    }
    // A submenu's own item never matches a command, so it can be found only by position. With
    // items [5, popup [7], 7], a search for 7 stops inside the popup at index 0 and does not reach
    // the outer 7.
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (!it.submenu && !(it.flags & MF_SEPARATOR) && it.id == item) {
            *out = {menu, i};
            return true;
        }
        if (it.submenu && Locate(it.submenu, item, flags, out)) return true;
    }
    return false;
}

// Needs a location from a successful Locate under the same lock. The reference is good until that
// menu's items are inserted or erased.
Item& At(const Location& at) { return Find(at.menu)->items[at.index]; }

// The item AppendMenu or InsertMenu describes; false for a bad submenu.
bool MakeItem(HMENU into, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text, Item* out) {
    out->flags = flags & (kMarkFlags | MF_SEPARATOR | MF_POPUP);
    // A separator keeps id 0 and no text, whatever the caller passed.
    if (flags & MF_SEPARATOR) return true;
    out->text = text ? text : L"";
    if (!(flags & MF_POPUP)) {
        out->id = static_cast<UINT>(id_or_submenu);
        return true;
    }
    const HMENU sub = reinterpret_cast<HMENU>(id_or_submenu);
    Menu* m = Find(sub);
    if (!m) return false;
    // A menu held elsewhere, or one that holds `into` (taking it would make a
    // cycle), is copied as it stands.
    bool holds_into = false;
    // Climbs from `into` to the top of its tree. If A holds B and A is being put into B, the climb
    // visits B, then A, and finds the cycle; putting a menu into itself is caught on the first
    // step.
    for (HMENU up = into; up && !holds_into; up = Find(up)->holder) holds_into = up == sub;
    if (m->holder || holds_into) {
        out->submenu = Copy(sub);
    } else {
        out->submenu = sub;
    }
    Find(out->submenu)->holder = into;
    return true;
}

// The menu must exist, as its lookup below is not tested. An index past the end is cut to the item
// count: with 3 items, SIZE_MAX or 9 both insert at 3, which appends.
BOOL Insert(HMENU menu, size_t index, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text) {
    Item item;
    if (!MakeItem(menu, flags, id_or_submenu, text, &item)) return FALSE;
    auto& items = Find(menu)->items;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(index, items.size())), std::move(item));
    return TRUE;
}

BOOL Remove(HMENU menu, UINT item, UINT flags, bool destroy_submenu) {
    std::lock_guard lock(g_lock);
    Location at;
    if (!Locate(menu, item, flags, &at)) return FALSE;
    // Read before the erase, which destroys the item holding the handle.
    const HMENU sub = At(at).submenu;
    auto& items = Find(at.menu)->items;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at.index));
    // A submenu gets here only by position, since a command search passes over popup items.
    if (sub) {
        if (destroy_submenu) {
            Destroy(sub);
        } else {
            // With the holder cleared, a later AppendMenu takes this menu itself; a holder left
            // behind would make MakeItem copy it.
            Find(sub)->holder = nullptr;
        }
    }
    return TRUE;
}

void Build(HMENU menu, const std::vector<MenuTemplateItem>& items) {
    for (const MenuTemplateItem& t : items) {
        if (t.flags & MF_POPUP) {
            const HMENU sub = NewMenu();
            Build(sub, t.items);
            // The submenu is new and nobody holds it, so Insert takes it over without a copy.
            Insert(menu, SIZE_MAX, t.flags, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
        } else {
            Insert(menu, SIZE_MAX, t.flags, t.id, t.text.c_str());
        }
    }
}

// Copies the tree into plain values, so the result stays usable after the lock is released or the
// menu changes. An unknown handle gives an empty list, the same as an empty menu.
std::vector<MenuEntry> Describe(HMENU menu) {
    std::vector<MenuEntry> out;
    const Menu* m = Find(menu);
    if (!m) return out;
    for (const Item& item : m->items) {
        MenuEntry e{item.id, item.text, item.flags, {}};
        if (item.submenu) e.items = Describe(item.submenu);
        out.push_back(std::move(e));
    }
    return out;
}

void List(const std::vector<MenuEntry>& entries, const std::string& prefix, std::vector<std::string>* out) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        const std::string pos = prefix + std::to_string(i);
        if (e.flags & MF_SEPARATOR) {
            out->push_back("sep " + pos);
        } else if (e.flags & MF_POPUP) {
            out->push_back("sub " + pos + " " + WideToUtf8Replacing(e.text));
            List(e.items, pos + ".", out);
        } else {
            // Grey and disabled share one letter, and the default mark is not listed. A grey,
            // checked command 100 at the top of a menu gives "item 0 100 gc" and its text.
            std::string marks;
            if (e.flags & (MF_GRAYED | MF_DISABLED)) marks += 'g';
            if (e.flags & MF_CHECKED) marks += 'c';
            if (e.flags & MFT_RADIOCHECK) marks += 'r';
            if (marks.empty()) marks = "-";
            out->push_back("item " + pos + " " + std::to_string(e.id) + " " + marks + " " + WideToUtf8Replacing(e.text));
        }
    }
}

bool Offers(const std::vector<MenuEntry>& entries, UINT id) {
    for (const MenuEntry& e : entries) {
        if (e.flags & MF_POPUP) {
            if (Offers(e.items, id)) return true;
        } else if (!(e.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) && e.id == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

HMENU CreateMenu() {
    std::lock_guard lock(g_lock);
    return NewMenu();
}

HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(g_lock);
    Menu* m = Find(menu);
    if (!m) return FALSE;
    // A submenu destroyed on its own leaves its item in the holder empty.
    if (m->holder) {
        if (Menu* holder = Find(m->holder)) {
            auto& items = holder->items;
            // The item goes before the menu does, so no item is left naming a dead handle. Items
            // after it move up one position.
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [menu](const Item& item) { return item.submenu == menu; }),
                        items.end());
        }
    }
    Destroy(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lock(g_lock);
    return Find(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text) {
    std::lock_guard lock(g_lock);
    // Insert relies on this check.
    if (!Find(menu)) return FALSE;
    return Insert(menu, SIZE_MAX, flags, id_or_submenu, text);
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_submenu, const wchar_t* text) {
    std::lock_guard lock(g_lock);
    if (!Find(menu)) return FALSE;
    if (flags & MF_BYPOSITION) return Insert(menu, position, flags, id_or_submenu, text);
    Location at;
    if (!Locate(menu, position, MF_BYCOMMAND, &at)) return FALSE;
    return Insert(at.menu, at.index, flags, id_or_submenu, text);
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return Remove(menu, item, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) { return Remove(menu, item, flags, false); }

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_lock);
    Location at;
    if (!Locate(menu, item, flags, &at)) return kMenuItemNotFound;
    Item& it = At(at);
    const UINT previous = it.flags & MF_CHECKED;
    // The flags carry both the lookup mode and the new state, so only the check bit is taken.
    // MF_BYPOSITION | MF_CHECKED (0x408) sets it and MF_BYPOSITION alone clears it; a radio mark
    // stays as it was.
    it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_lock);
    Location at;
    if (!Locate(menu, item, flags, &at)) return kMenuItemNotFound;
    Item& it = At(at);
    const UINT previous = it.flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so passing it clears both bits.
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard lock(g_lock);
    HMENU holder = menu;
    if (!(flags & MF_BYPOSITION)) {
        Location at;
        if (!Locate(menu, first, MF_BYCOMMAND, &at)) return FALSE;
        // The command may sit in a submenu; the range is then looked for in that submenu alone,
        // not in the menu passed in.
        holder = at.menu;
    }
    Menu* m = Find(holder);
    if (!m) return FALSE;
    // Only a range that holds the item to check changes.
    std::vector<Item*> range;
    Item* checked = nullptr;
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        // Separators and submenus inside a position range are passed over and keep their flags.
        if (it.submenu || (it.flags & MF_SEPARATOR)) continue;
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.id;
        if (key < first || key > last) continue;
        range.push_back(&it);
        if (key == check) checked = &it;
    }
    if (!checked) return FALSE;
    // Only the check goes; the radio mark of the others stays. For commands 10 to 12 with 11 to
    // check, 10 and 12 lose MF_CHECKED and 11 gains both marks.
    for (Item* it : range) it->flags &= ~MF_CHECKED;
    checked->flags |= MF_CHECKED | MFT_RADIOCHECK;
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position) {
    std::lock_guard lock(g_lock);
    Menu* m = Find(menu);
    if (!m) return FALSE;
    Location at;
    const bool clear = item == kMenuItemNotFound;
    if (!clear && !Locate(menu, item, by_position ? MF_BYPOSITION : MF_BYCOMMAND, &at)) return FALSE;
    if (!clear && at.menu != menu) return FALSE;  // only an item of this menu level
    // Clearing comes after the checks, so a refused call keeps the old default, and before the new
    // mark, so this level has at most one afterwards.
    for (Item& it : m->items) it.flags &= ~MF_DEFAULT;
    if (!clear) At(at).flags |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT by_position, UINT) {
    std::lock_guard lock(g_lock);
    const Menu* m = Find(menu);
    if (!m) return kMenuItemNotFound;
    for (size_t i = 0; i < m->items.size(); ++i) {
        // Looks at this level only, and the first marked item wins, including one marked through
        // its AppendMenu flags.
        if (m->items[i].flags & MF_DEFAULT) return by_position ? static_cast<UINT>(i) : m->items[i].id;
    }
    return kMenuItemNotFound;
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(g_lock);
    const Menu* m = Find(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    // Null also for a command or a separator. The handle stays owned by the item.
    return m->items[static_cast<size_t>(position)].submenu;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(g_lock);
    const Menu* m = Find(menu);
    // -1 tells an unknown menu from an empty one, which gives 0.
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard lock(g_lock);
    const Menu* m = Find(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return kMenuItemNotFound;
    const Item& it = m->items[static_cast<size_t>(position)];
    // A separator answers 0, the id it was made with.
    return it.submenu ? kMenuItemNotFound : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(g_lock);
    Location at;
    if (!Locate(menu, item, flags, &at)) return kMenuItemNotFound;
    const Item& it = At(at);
    if (!it.submenu) return it.flags;
    const auto count = static_cast<UINT>(Find(it.submenu)->items.size());
    // The count takes the place of the higher flags, so radio and default marks are not reported
    // for a submenu. A plain popup (0x10) with 3 items gives 0x310; a count of 256 wraps to 0.
    return (it.flags & 0xFF) | ((count & 0xFF) << 8);
}

int GetMenuString(HMENU menu, UINT item, wchar_t* buffer, int max_count, UINT flags) {
    std::lock_guard lock(g_lock);
    Location at;
    if (!Locate(menu, item, flags, &at)) return 0;
    const std::wstring& text = At(at).text;
    if (!buffer) return static_cast<int>(text.size());
    if (max_count <= 0) return 0;
    // One place is kept for the zero: "Open" with max_count 3 copies "Op" and returns 2.
    const size_t n = std::min(text.size(), static_cast<size_t>(max_count - 1));
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

void RegisterMenuResource(UINT resource_id, std::vector<MenuTemplateItem> items) {
    std::lock_guard lock(g_lock);
    // Menus already loaded from an earlier table keep their own items.
    g_resources[resource_id] = std::move(items);
}

HMENU LoadMenu(void*, UINT resource_id) {
    std::lock_guard lock(g_lock);
    auto it = g_resources.find(resource_id);
    if (it == g_resources.end()) return nullptr;
    const HMENU menu = NewMenu();
    Build(menu, it->second);
    return menu;
}

HMENU LoadMenuIndirect(const std::vector<MenuTemplateItem>& items) {
    std::lock_guard lock(g_lock);
    const HMENU menu = NewMenu();
    Build(menu, items);
    return menu;
}

std::vector<MenuEntry> DescribeMenu(HMENU menu) {
    std::lock_guard lock(g_lock);
    return Describe(menu);
}

std::vector<std::string> MenuListing(HMENU menu) {
    std::vector<std::string> out;
    // The lock is held only while DescribeMenu takes the snapshot; the text is made from that
    // copy.
    List(DescribeMenu(menu), "", &out);
    return out;
}

bool MenuOffersCommand(HMENU menu, UINT id) { return Offers(DescribeMenu(menu), id); }

}  // namespace platform
