// Menus as records: tables, submenus, marks, insertion and removal, copies of
// shared submenus, and TrackPopupMenu answered through the hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/menu/menu.h"
#include "platform/menu/track_popup.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using Lines = std::vector<std::string>;

namespace {

// The tests also use kTable + 1 as an id that has no table, so nothing may be registered under it.
constexpr UINT kTable = 900;

void RegisterTable() {
    // The braces nest as the menus do. Positions count separators and submenus too: in the third
    // popup the separator is 3, the greyed command 4 and the inner popup 5. The tests address
    // items by these numbers, so an entry added in the middle shifts them.
    RegisterMenuResource(kTable, {
        MenuPopup(L"下载", {MenuCommand(50080, L"继续下载"), MenuCommand(50077, L"停止下载"),
                            MenuCommand(50086, L"取消下载")}),
        MenuPopup(L"添加到", {MenuCommand(51062, L"<>")}),
        MenuPopup(L"模式", {MenuCommand(50034, L"单曲播放(&S)"), MenuCommand(50035, L"单曲循环(&I)"),
                            MenuCommand(50037, L"顺序播放(&N)"), MenuSeparator(),
                            MenuCommand(50039, L"自动切换列表(&A)", MF_GRAYED),
                            MenuPopup(L"深", {MenuCommand(7, L"七")})}),
    });
}

// Each test changes its own copy of the menu, loaded anew from the table, so no mark or deletion
// carries over to the next test.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTable();
        bar = LoadMenu(nullptr, kTable);
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        // A hook set by a test refers to that test's local variables. It has to go before the next
        // test, or a later TrackPopupMenu could call it with those variables gone.
        SetPopupMenuHook(nullptr);
        DestroyMenu(bar);
    }
    HMENU bar = nullptr;
};

std::wstring Text(HMENU menu, UINT item, UINT flags) {
    wchar_t buffer[64];
    GetMenuString(menu, item, buffer, 64, flags);
    return buffer;
}

}  // namespace

TEST_F(Menus, LoadsATableWithSubmenusSeparatorsAndMarks) {
    // In a listing line the path of positions comes first, then the command, the marks and the
    // text. A dash stands for no marks, g for greyed, c for checked and r for a radio mark.
    EXPECT_EQ(MenuListing(bar), (Lines{
        "sub 0 下载", "item 0.0 50080 - 继续下载", "item 0.1 50077 - 停止下载", "item 0.2 50086 - 取消下载",
        "sub 1 添加到", "item 1.0 51062 - <>",
        "sub 2 模式", "item 2.0 50034 - 单曲播放(&S)", "item 2.1 50035 - 单曲循环(&I)",
        "item 2.2 50037 - 顺序播放(&N)", "sep 2.3", "item 2.4 50039 g 自动切换列表(&A)", "sub 2.5 深",
        "item 2.5.0 7 - 七"}));
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(GetMenuItemID(bar, 0), kMenuItemNotFound);  // a submenu
    const HMENU mode = GetSubMenu(bar, 2);
    EXPECT_EQ(GetMenuItemID(mode, 2), 50037u);
    EXPECT_EQ(GetMenuItemID(mode, 9), kMenuItemNotFound);
    // For a submenu the number of its items sits above the low byte. The third popup has six,
    // counting its separator and inner popup, which gives 6 << 8 beside MF_POPUP.
    EXPECT_EQ(GetMenuState(bar, 2, MF_BYPOSITION), MF_POPUP | (6u << 8));
    // A search by command goes down into submenus: the bar itself holds only popups, yet it finds
    // 50039 one level below and, further on, command 7 two levels below.
    EXPECT_EQ(GetMenuState(bar, 50039, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 12345, MF_BYCOMMAND), kMenuItemNotFound);
    EXPECT_EQ(Text(bar, 1, MF_BYPOSITION), L"添加到");
    EXPECT_EQ(Text(bar, 7, MF_BYCOMMAND), L"七");
    // Without a buffer the call only measures: four characters, terminator not counted. With room
    // for three it copies two and ends the text.
    EXPECT_EQ(GetMenuString(bar, 50080, nullptr, 0, MF_BYCOMMAND), 4);
    wchar_t cut[3];
    EXPECT_EQ(GetMenuString(bar, 50080, cut, 3, MF_BYCOMMAND), 2);
    EXPECT_EQ(std::wstring(cut), L"继续");
    // Each load is a fresh menu; an unknown table loads nothing.
    const HMENU again = LoadMenu(nullptr, kTable);
    EXPECT_NE(again, bar);
    DestroyMenu(again);
    EXPECT_EQ(LoadMenu(nullptr, kTable + 1), nullptr);
}

TEST_F(Menus, GreysChecksAndRadioChecksByCommandAndPosition) {
    const HMENU mode = GetSubMenu(bar, 2);
    // The return value is the state before the call, so the first greying reports MF_ENABLED and
    // the call that undoes it reports MF_GRAYED. CheckMenuItem below answers in the same way.
    EXPECT_EQ(EnableMenuItem(bar, 50035, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(bar, 50035, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(mode, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(bar, 4242, MF_BYCOMMAND | MF_GRAYED), kMenuItemNotFound);
    EXPECT_EQ(CheckMenuItem(bar, 50039, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 50039, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
    // The radio range is looked up by its first command, in the menu holding it;
    // the separator and items outside the range are left alone.
    EXPECT_TRUE(CheckMenuRadioItem(bar, 50034, 50038, 50037, MF_BYCOMMAND));
    // The check moves from 50037 to 50035, but 50037 keeps its radio mark. The listing below
    // therefore shows r for it, cr for 50035 and neither for 50034, which was never chosen. 50039
    // is outside the range and keeps its ordinary check.
    EXPECT_TRUE(CheckMenuRadioItem(bar, 50034, 50038, 50035, MF_BYCOMMAND));
    EXPECT_FALSE(CheckMenuRadioItem(bar, 50034, 50038, 50036, MF_BYCOMMAND));  // absent: nothing changes
    EXPECT_FALSE(CheckMenuRadioItem(bar, 60000, 60001, 60000, MF_BYCOMMAND));
    EXPECT_EQ(MenuListing(mode), (Lines{
        "item 0 50034 g 单曲播放(&S)", "item 1 50035 cr 单曲循环(&I)", "item 2 50037 r 顺序播放(&N)", "sep 3",
        "item 4 50039 gc 自动切换列表(&A)", "sub 5 深", "item 5.0 7 - 七"}));
    EXPECT_TRUE(CheckMenuRadioItem(mode, 0, 2, 2, MF_BYPOSITION));
    // Now the range is given by positions 0 to 2. The check moves back to position 2, while
    // position 1 keeps only the radio mark.
    EXPECT_EQ(GetMenuState(mode, 2, MF_BYPOSITION), MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_EQ(GetMenuState(mode, 1, MF_BYPOSITION), MFT_RADIOCHECK);
    // The default mark belongs to one item of one menu level.
    EXPECT_TRUE(SetMenuDefaultItem(mode, 50037, FALSE));
    // The second argument chooses the form of the answer: FALSE gives the command, TRUE the
    // position.
    EXPECT_EQ(GetMenuDefaultItem(mode, FALSE, 0), 50037u);
    EXPECT_EQ(GetMenuDefaultItem(mode, TRUE, 0), 2u);
    // Unlike the searches by command above, this one stays on its own level: 50037 is in a
    // submenu, not directly in the bar.
    EXPECT_FALSE(SetMenuDefaultItem(bar, 50037, FALSE));
    EXPECT_TRUE(SetMenuDefaultItem(mode, kMenuItemNotFound, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(mode, FALSE, 0), kMenuItemNotFound);
}

TEST_F(Menus, InsertsBeforeACommandAndDeletesByCommandOrPosition) {
    // The placeholder way of filling a list of entries into a submenu.
    ASSERT_TRUE(InsertMenu(bar, 51062, MF_BYCOMMAND, 51063, L"列表一"));
    // Each entry goes right before the placeholder 51062 and so after the one inserted last, which
    // keeps the list in order. The placeholder can be deleted only when the list is complete,
    // since a later insertion would not find its anchor.
    ASSERT_TRUE(InsertMenu(bar, 51062, MF_BYCOMMAND, 51064, L"列表二"));
    EXPECT_TRUE(DeleteMenu(bar, 51062, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(bar, 51062, MF_BYCOMMAND));
    EXPECT_FALSE(InsertMenu(bar, 51062, MF_BYCOMMAND, 51065, L"无处"));
    EXPECT_EQ(MenuListing(GetSubMenu(bar, 1)), (Lines{"item 0 51063 - 列表一", "item 1 51064 - 列表二"}));
    // By position: past the end appends; a separator and a greyed item.
    const HMENU dl = GetSubMenu(bar, 0);
    EXPECT_TRUE(InsertMenu(dl, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(InsertMenu(dl, 99, MF_BYPOSITION | MF_GRAYED, 9, L"末"));
    EXPECT_TRUE(AppendMenu(dl, MF_STRING | MF_CHECKED, 10, L"勾"));
    // Position 0 is still 50080 here, as the separator went in behind it at 1. Its deletion moves
    // every later item up by one, which is why the separator is listed first.
    EXPECT_TRUE(DeleteMenu(dl, 0, MF_BYPOSITION));
    EXPECT_FALSE(DeleteMenu(dl, 40, MF_BYPOSITION));
    EXPECT_EQ(MenuListing(dl), (Lines{"sep 0", "item 1 50077 - 停止下载", "item 2 50086 - 取消下载",
                                      "item 3 9 g 末", "item 4 10 c 勾"}));
    // Deleting a submenu destroys it; removing it hands it to the caller.
    const HMENU deep = GetSubMenu(GetSubMenu(bar, 2), 5);
    // Both handles are fetched beforehand, because the calls below take the items away through
    // which they are found.
    const HMENU addto = GetSubMenu(bar, 1);
    EXPECT_TRUE(DeleteMenu(GetSubMenu(bar, 2), 5, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(deep));
    EXPECT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(addto));
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    // The bar no longer holds this menu, so destroying the bar in TearDown would not reach it.
    EXPECT_TRUE(DestroyMenu(addto));
}

TEST_F(Menus, APopupHoldsCopiesOfAnotherMenusSubmenus) {
    const HMENU popup = CreatePopupMenu();
    for (int pos = 0; pos < 3; ++pos) {
        wchar_t text[16];
        GetMenuString(bar, static_cast<UINT>(pos), text, 16, MF_BYPOSITION);
        // With MF_POPUP the item argument carries a menu handle and not a command. These submenus
        // are already held by the bar, so the popup gets copies: equal listings, different
        // handles.
        ASSERT_TRUE(AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, pos)), text));
    }
    EXPECT_EQ(MenuListing(popup), MenuListing(bar));
    EXPECT_NE(GetSubMenu(popup, 2), GetSubMenu(bar, 2));
    // Changing or destroying the copy leaves the original whole, and back.
    EnableMenuItem(popup, 50080, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 50080, MF_BYCOMMAND), MF_ENABLED);
    DestroyMenu(popup);
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 2)), 6);
    EXPECT_TRUE(IsMenu(GetSubMenu(GetSubMenu(bar, 2), 5)));

    // A menu nobody holds becomes the submenu itself, destroyed with its holder.
    const HMENU holder = CreatePopupMenu();
    const HMENU own = CreatePopupMenu();
    AppendMenu(own, MF_STRING, 1, L"一");
    ASSERT_TRUE(AppendMenu(holder, MF_POPUP, reinterpret_cast<UINT_PTR>(own), L"自己"));
    EXPECT_EQ(GetSubMenu(holder, 0), own);
    // Taking its own holder would make a loop: that one is copied instead.
    ASSERT_TRUE(AppendMenu(own, MF_POPUP, reinterpret_cast<UINT_PTR>(holder), L"环"));
    // The copy was taken before the new item was added, so it holds 自己 with its one command and
    // ends there.
    EXPECT_EQ(MenuListing(holder), (Lines{"sub 0 自己", "item 0.0 1 - 一", "sub 0.1 环", "sub 0.1.0 自己",
                                          "item 0.1.0.0 1 - 一"}));
    // Takes both own and the copy inside it along, since each is held by the menu above it.
    DestroyMenu(holder);
    EXPECT_FALSE(IsMenu(own));
    // A submenu destroyed on its own leaves its holder's item out.
    const HMENU sub = GetSubMenu(bar, 0);
    EXPECT_TRUE(DestroyMenu(sub));
    EXPECT_EQ(GetMenuItemCount(bar), 2);
}

TEST_F(Menus, StaleHandlesAndBadArgumentsFailCleanly) {
    const HMENU dead = CreatePopupMenu();
    DestroyMenu(dead);
    EXPECT_FALSE(IsMenu(dead));
    EXPECT_FALSE(DestroyMenu(dead));
    EXPECT_FALSE(AppendMenu(dead, MF_STRING, 1, L"x"));
    // Here the menu to extend is alive and the submenu is dead; the call must fail either way
    // round.
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(dead), L"x"));
    EXPECT_EQ(GetMenuItemCount(dead), -1);
    EXPECT_EQ(GetSubMenu(dead, 0), nullptr);
    EXPECT_EQ(GetSubMenu(bar, -1), nullptr);
    EXPECT_EQ(GetSubMenu(bar, 3), nullptr);
    EXPECT_EQ(CheckMenuItem(dead, 1, MF_BYCOMMAND), kMenuItemNotFound);
    EXPECT_FALSE(TrackPopupMenu(dead, TPM_RETURNCMD, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetMenuString(bar, 1, nullptr, 0, MF_BYCOMMAND), 0);
}

TEST_F(Menus, TrackingAsksTheHookAndSendsTheChoiceToTheOwnerAfterwards) {
    // The parameters of each WM_COMMAND the owner receives, in order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    orvo_test::FnWindow owner([&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_COMMAND) commands.emplace_back(w, l);
        return 0;
    });
    const HWND hwnd = owner.CreateMessageOnly();
    ASSERT_NE(hwnd, nullptr);
    const HMENU mode = GetSubMenu(bar, 2);
    CheckMenuRadioItem(mode, 50034, 50038, 50037, MF_BYCOMMAND);

    // The answer is the command the hook claims was chosen, and sent lists the commands the owner
    // must then receive. Without TPM_RETURNCMD the result is TRUE even if nothing was chosen; with
    // it the result is the command itself, or 0 for a greyed one.
    struct Case {
        UINT answer;
        UINT flags;
        BOOL result;
        std::vector<WPARAM> sent;
    };
    const Case cases[] = {
        {50035, 0, TRUE, {50035}},
        {7, 0, TRUE, {7}},                    // from a nested submenu
        {0, 0, TRUE, {}},                     // dismissed
        {50039, 0, TRUE, {}},                 // greyed: cannot be chosen
        {50080, 0, TRUE, {}},                 // not in this menu
        {50037, TPM_RETURNCMD, 50037, {}},    // returned, not sent
        {50039, TPM_RETURNCMD, 0, {}},
    };
    for (const Case& c : cases) {
        commands.clear();
        PopupRequest seen;
        Lines listing;
        // The hook runs inside TrackPopupMenu, so the request and the listing are copied out for
        // the checks after the call. It refers to variables of this loop pass and is replaced at
        // the start of the next one, before another menu is tracked.
        SetPopupMenuHook([&](const PopupRequest& r) {
            seen = r;
            listing = MenuListing(r.menu);
            EXPECT_TRUE(commands.empty());  // nothing is sent while the menu is up
            return c.answer;
        });
        EXPECT_EQ(TrackPopupMenu(mode, c.flags | TPM_RIGHTBUTTON, 120, 45, 0, hwnd, nullptr), c.result) << c.answer;
        EXPECT_EQ(seen.menu, mode);
        EXPECT_EQ(seen.owner, hwnd);
        EXPECT_EQ(seen.at, (POINT{120, 45}));
        EXPECT_EQ(seen.flags, c.flags | TPM_RIGHTBUTTON);
        EXPECT_EQ(listing.at(2), "item 2 50037 cr 顺序播放(&N)");
        // Only the command numbers are compared with the case; the second parameter is 0 for a
        // command that comes from a menu.
        std::vector<WPARAM> sent;
        for (const auto& [w, l] : commands) {
            sent.push_back(w);
            EXPECT_EQ(l, 0);
        }
        EXPECT_EQ(sent, c.sent) << c.answer;
    }
    // Without a hook and without a screen the menu is dismissed at once.
    SetPopupMenuHook(nullptr);
    commands.clear();
    EXPECT_EQ(TrackPopupMenu(mode, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 0);
    EXPECT_TRUE(commands.empty());
}
