// The program's menu tables as the windows load them: menu 211 and the song
// list's and tree's submenus of menu 128, by id, text and position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "platform/menu/menu.h"
#include "platform/text_encoding.h"
#include "ui/commands/list_menus.h"
#include "ui/commands/shared_menu.h"

using namespace platform;
using Lines = std::vector<std::string>;

namespace {

// Registration has to precede LoadMenu, which looks the resource up. It runs again for each
// listing, so repeating it must do no harm. A submenu belongs to its bar and goes with it, which
// is why the lines are copied out as strings before DestroyMenu.
Lines Listing(UINT resource, int submenu) {
    orvo::RegisterProgramMenus();
    HMENU bar = LoadMenu(nullptr, resource);
    EXPECT_NE(bar, nullptr);
    Lines lines = submenu < 0 ? MenuListing(bar) : MenuListing(GetSubMenu(bar, submenu));
    DestroyMenu(bar);
    return lines;
}

// The name becomes part of the generated test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct MenuCase {
    const char* name;
    UINT resource;
    int submenu;  // -1: the whole menu
    Lines expected;
};

class ProgramMenus : public ::testing::TestWithParam<MenuCase> {};

// The whole listing is compared, so an entry that is added, lost, moved or reworded fails the
// test.
TEST_P(ProgramMenus, HoldTheirCommandsInOrder) {
    const MenuCase& c = GetParam();
    EXPECT_EQ(Listing(c.resource, c.submenu), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ProgramMenus,
    ::testing::Values(
        MenuCase{"list_menu", orvo::kListMenuResource, -1,
                 {"sub 0 下载", "item 0.0 50080 - 继续下载", "item 0.1 50077 - 停止下载", "item 0.2 50086 - 取消下载",
                  "sub 1 添加到", "item 1.0 51062 - <>", "sub 2 ", "sub 3 ",
                  "sub 4 添加", "item 4.0 40001 - 文件(&F)...", "item 4.1 40002 - 文件夹(&P)...",
                  "item 4.2 40005 - 添加 &URL...",
                  "sub 5 删除", "item 5.0 40014 - 选中的文件(&S)", "item 5.1 40007 - 重复的文件",
                  "item 5.2 40009 - 错误的文件", "item 5.3 40016 - 全部删除(&A)", "item 5.4 40011 - 从硬盘删除(&P)",
                  "sub 6 列表", "item 6.0 40017 - 新建列表(&N)", "item 6.1 40023 - 添加列表(&A)...",
                  "item 6.2 40019 - 打开列表(&O)...", "item 6.3 40020 - 保存列表(&S)...",
                  "item 6.4 40021 - 删除列表(&D)", "item 6.5 50091 - 定制列表(&O)", "item 6.6 40022 - 保存所有列表...",
                  "sub 7 模式", "item 7.0 50034 - 单曲播放(&S)", "item 7.1 50035 - 单曲循环(&I)",
                  "item 7.2 50037 - 顺序播放(&N)", "item 7.3 50036 - 循环播放(&C)", "item 7.4 50038 - 随机播放(&R)",
                  "item 7.5 50039 - 自动切换列表(&A)"}},
        MenuCase{"song_item", orvo::kMainMenuResource, orvo::kSongItemSubmenu,
                 {"item 0 40012 - 播放(&P)", "item 1 50075 - 下载(&D)", "sub 2 添加到", "item 2.0 51062 - <>",
                  "sub 3 发送到(&S)", "item 4 40014 - 删除", "item 5 40011 - 从硬盘删除(&P)",
                  "item 6 50032 - 浏览文件(&F)...", "item 7 40013 - 文件属性"}},
        MenuCase{"playlists", orvo::kMainMenuResource, orvo::kPlaylistsSubmenu,
                 {"item 0 40012 - 切换列表(&W)", "item 1 40017 - 新建列表(&N)", "item 2 40023 - 添加列表(&A)...",
                  "item 3 40020 - 保存列表(&S)...", "item 4 40021 - 删除列表(&D)", "item 5 50091 - 定制列表(&O)",
                  "item 6 40022 - 保存所有列表...", "item 7 50043 - 重命名(&R)"}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST(ProgramMenusShared, KeepTheSharedPopupFirstInMenu128) {
    orvo::RegisterProgramMenus();
    HMENU bar = LoadMenu(nullptr, orvo::kMainMenuResource);
    ASSERT_NE(bar, nullptr);
    // The song and tree submenus are fetched from this bar by position, so another popup at the
    // top level could shift them.
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    // The shared popup's first command and its skin placeholder are where the tray expects them.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 0), 32788u);
    // The placeholder sits one level deeper, in a submenu of the shared popup.
    EXPECT_TRUE(MenuOffersCommand(GetSubMenu(GetSubMenu(bar, 0), orvo::kSkinSubmenu), orvo::kSkinPlaceholder));
    DestroyMenu(bar);
}

}  // namespace

namespace {

// The "模式" button menu of menu 211 as the window opens it.
Lines ModeMenu(orvo::IConfig* config, bool autoswitch_without_store) {
    // The marks are set on a freshly loaded copy, so none carries over from one call to the next.
    orvo::RegisterProgramMenus();
    HMENU bar = LoadMenu(nullptr, orvo::kListMenuResource);
    HMENU modes = GetSubMenu(bar, orvo::kModeButtonSubmenu);
    orvo::MarkPlayModes(modes, config, autoswitch_without_store);
    Lines lines = MenuListing(modes);
    DestroyMenu(bar);
    return lines;
}

TEST(ProgramMenusModes, TheRadioFollowsTheNextPolicyAndTheCheckTheAutoSwitch) {
    ComPtr<orvo::IConfig> config;
    ASSERT_EQ(orvo::GetConfig(config.put()), S_OK);
    // Missing, empty and oversized values all fall back to the entry of policy 2. "x1" acts like
    // 0, "0x1" is read as hexadecimal 1, and a readable number outside the known policies, 5,
    // marks nothing.
    const struct {
        const wchar_t* policy;  // null: missing
        bool autoswitch;
        const char* radio;      // the id marked r, or "" for none
    } cases[] = {
        {nullptr, false, "50036"}, {L"", false, "50036"}, {L"99999999999", false, "50036"}, {L"x1", false, "50034"},
        {L"0", true, "50034"}, {L"1", false, "50035"},
        {L"2", false, "50036"},    {L"3", false, "50037"},  {L"4", true, "50038"},  {L"5", false, ""},
        {L"0x1", false, "50035"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy ? platform::WideToUtf8Replacing(c.policy) : std::string("missing"));
        // Null needs the key removed, since storing an empty string is a case of its own.
        if (c.policy)
            config->SetString(L"ml.nextpolicy", c.policy);
        else
            config->RemovePrefix(L"ml.nextpolicy");
        config->SetString(L"ml.autoswitchlist", c.autoswitch ? L"1" : L"0");
        // The fallback is passed as true even where the stored switch is 0, which shows that the
        // store's value wins.
        const Lines lines = ModeMenu(config.get(), true);
        int radios = 0;
        for (const std::string& line : lines) {
            // "item P ID FLAGS TEXT": a radio mark is checked and marked r.
            if (line.find(" cr ") != std::string::npos) {
                ++radios;
                // "item " and a one-digit position with its space fill seven characters, so the
                // five-digit id starts at index 7.
                EXPECT_EQ(line.substr(7, 5), c.radio) << line;
            }
        }
        // The count catches what the loop cannot: no radio mark at all, or two.
        EXPECT_EQ(radios, *c.radio ? 1 : 0);
        EXPECT_EQ(lines.back(), std::string("item 5 50039 ") + (c.autoswitch ? "c" : "-") + " 自动切换列表(&A)");
    }
    // Without a settings store only the window's menu checks the switch.
    EXPECT_EQ(ModeMenu(nullptr, true).back(), "item 5 50039 c 自动切换列表(&A)");
    EXPECT_EQ(ModeMenu(nullptr, false).back(), "item 5 50039 - 自动切换列表(&A)");
}

TEST(ProgramMenusTree, TheHitDecidesWhatIsGreyedOrWhetherAMenuShows) {
    using Hit = orvo::TreeMenuHit;
    // The text matters as well as the kind and index: the three child rows with index 0 differ
    // only in their names, yet favourites and downloads also lose delete (40021) and rename
    // (50043), just as root 0 does.
    const struct {
        const char* name;
        Hit hit;
        bool shown;
        const char* flags;  // per item 40012 40017 40023 40020 40021 50091 40022 50043
    } cases[] = {
        {"nothing", {Hit::kNothing, 0, L""}, true, "-------g"},
        {"root 0", {Hit::kRoot, 0, L"本地音乐"}, true, "--g-gg-g"},
        {"root 1", {Hit::kRoot, 1, L"网络音乐"}, false, ""},
        {"root 2", {Hit::kRoot, 2, L"搜索结果"}, false, ""},
        {"root 3", {Hit::kRoot, 3, L"网络音乐盒"}, false, ""},
        {"a user list", {Hit::kChild, 0, L"我的列表"}, true, "--g--g--"},
        {"favourites", {Hit::kChild, 0, L"我的最爱"}, true, "--g-gg-g"},
        {"downloads", {Hit::kChild, 0, L"下载管理"}, true, "--g-gg-g"},
        {"a web list", {Hit::kChild, 1, L"榜单"}, true, "-gg-g--g"},
        {"a search result", {Hit::kChild, 2, L"结果"}, false, ""},
        {"the web box", {Hit::kChild, 3, L"收藏"}, true, "-gg-gg-g"},
    };
    orvo::RegisterProgramMenus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PrepareTreeMenu greys entries in the menu it is given, so each row loads a new one.
        HMENU bar = LoadMenu(nullptr, orvo::kMainMenuResource);
        HMENU tree = GetSubMenu(bar, orvo::kPlaylistsSubmenu);
        EXPECT_EQ(orvo::PrepareTreeMenu(tree, c.hit), c.shown);
        // Where no menu is to show, the state of its entries is left open.
        if (c.shown) {
            std::string flags;
            // One character is added per entry, so comparing the strings also checks that there
            // are eight entries.
            for (int i = 0; i < GetMenuItemCount(tree); ++i)
                flags += (GetMenuState(tree, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) ? 'g' : '-';
            EXPECT_EQ(flags, c.flags);
        }
        DestroyMenu(bar);
    }
}

}  // namespace
