#include "ui/commands/list_menus.h"

#include "core/media_list.h"
#include "core/parse_number.h"
#include "ui/commands/command_ids.h"

using namespace platform;

namespace orvo {
namespace {

// "添加到" is filled before each showing: the list names go in before the
// placeholder, which is then removed.
MenuTemplateItem AddToPopup() { return MenuPopup(L"添加到", {MenuCommand(ID_ADD_TO_PLACEHOLDER, L"<>")}); }

}  // namespace

MenuTemplateItem SongItemMenuTable() {
    return MenuPopup(L"PlayList Item", {
                                           MenuCommand(ID_LIST_PLAY, L"播放(&P)"),
                                           MenuCommand(ID_LIST_DOWNLOAD, L"下载(&D)"),
                                           AddToPopup(),
                                           MenuPopup(L"发送到(&S)", {}),
                                           MenuCommand(ID_LIST_REMOVE_SELECTED, L"删除"),
                                           MenuCommand(ID_LIST_DELETE_FILES, L"从硬盘删除(&P)"),
                                           MenuCommand(ID_LIST_SHOW_IN_FOLDER, L"浏览文件(&F)..."),
                                           MenuCommand(ID_LIST_PROPERTIES, L"文件属性"),
                                       });
}

MenuTemplateItem PlaylistsMenuTable() {
    return MenuPopup(L"Playlists", {
                                       MenuCommand(ID_LIST_PLAY, L"切换列表(&W)"),
                                       MenuCommand(ID_LIST_NEW, L"新建列表(&N)"),
                                       MenuCommand(ID_LIST_ADD_LIST, L"添加列表(&A)..."),
                                       MenuCommand(ID_LIST_SAVE, L"保存列表(&S)..."),
                                       MenuCommand(ID_LIST_DELETE, L"删除列表(&D)"),
                                       MenuCommand(ID_LIST_OPTIONS, L"定制列表(&O)"),
                                       MenuCommand(ID_LIST_SAVE_ALL, L"保存所有列表..."),
                                       MenuCommand(ID_LIST_RENAME, L"重命名(&R)"),
                                   });
}

std::vector<MenuTemplateItem> ListMenuTable() {
    return {
        MenuPopup(L"下载", {MenuCommand(ID_LIST_RESUME_DOWNLOAD, L"继续下载"),
                            MenuCommand(ID_LIST_STOP_DOWNLOAD, L"停止下载"),
                            MenuCommand(ID_LIST_CANCEL_DOWNLOAD, L"取消下载")}),
        AddToPopup(),
        // Two positions nothing shows; the button menus keep their places 4 to 7.
        MenuPopup(L"", {}),
        MenuPopup(L"", {}),
        MenuPopup(L"添加", {MenuCommand(ID_LIST_ADD_FILES, L"文件(&F)..."),
                            MenuCommand(ID_LIST_ADD_FOLDER, L"文件夹(&P)..."),
                            MenuCommand(ID_LIST_ADD_URL, L"添加 &URL...")}),
        MenuPopup(L"删除", {MenuCommand(ID_LIST_REMOVE_SELECTED, L"选中的文件(&S)"),
                            MenuCommand(ID_LIST_REMOVE_DUPLICATES, L"重复的文件"),
                            MenuCommand(ID_LIST_REMOVE_BROKEN, L"错误的文件"),
                            MenuCommand(ID_LIST_REMOVE_ALL, L"全部删除(&A)"),
                            MenuCommand(ID_LIST_DELETE_FILES, L"从硬盘删除(&P)")}),
        MenuPopup(L"列表", {MenuCommand(ID_LIST_NEW, L"新建列表(&N)"),
                            MenuCommand(ID_LIST_ADD_LIST, L"添加列表(&A)..."),
                            MenuCommand(ID_LIST_LOAD_FILE, L"打开列表(&O)..."),
                            MenuCommand(ID_LIST_SAVE, L"保存列表(&S)..."),
                            MenuCommand(ID_LIST_DELETE, L"删除列表(&D)"),
                            MenuCommand(ID_LIST_OPTIONS, L"定制列表(&O)"),
                            MenuCommand(ID_LIST_SAVE_ALL, L"保存所有列表...")}),
        MenuPopup(L"模式", {MenuCommand(50034, L"单曲播放(&S)"),
                            MenuCommand(50035, L"单曲循环(&I)"),
                            MenuCommand(50037, L"顺序播放(&N)"),
                            MenuCommand(50036, L"循环播放(&C)"),
                            MenuCommand(50038, L"随机播放(&R)"),
                            MenuCommand(ID_AUTOSWITCH_LIST, L"自动切换列表(&A)")}),
    };
}

void MarkPlayModes(HMENU menu, IConfig* config, bool autoswitch_without_store) {
    if (!menu) return;
    if (!config) {
        if (autoswitch_without_store) CheckMenuItem(menu, ID_AUTOSWITCH_LIST, MF_BYCOMMAND | MF_CHECKED);
        return;
    }
    if (config->GetBool(L"ml.autoswitchlist")) CheckMenuItem(menu, ID_AUTOSWITCH_LIST, MF_BYCOMMAND | MF_CHECKED);
    unsigned policy = 2;
    if (!ReadConfigNumber(config, L"ml.nextpolicy", &policy)) policy = 2;
    // A policy outside 0 to 4 gives an id outside the range: no mode is marked.
    if (policy <= ID_PLAYMODE_LAST - ID_PLAYMODE_FIRST)
        CheckMenuRadioItem(menu, ID_PLAYMODE_FIRST, ID_PLAYMODE_LAST, ID_PLAYMODE_FIRST + policy, MF_BYCOMMAND);
}

std::optional<std::vector<UINT>> TreeMenuGreying(const TreeMenuHit& hit) {
    switch (hit.kind) {
    case TreeMenuHit::kNothing:
        return std::vector<UINT>{ID_LIST_RENAME};
    case TreeMenuHit::kRoot:
        if (hit.root_type != kUserList) return std::nullopt;
        return std::vector<UINT>{ID_LIST_RENAME, ID_LIST_DELETE, ID_LIST_ADD_LIST, ID_LIST_OPTIONS};
    case TreeMenuHit::kChild:
        switch (hit.root_type) {
        case kUserList: {
            std::vector<UINT> grey{ID_LIST_OPTIONS, ID_LIST_ADD_LIST};
            // The lists the program keeps for itself keep their names.
            if (hit.label == kFavouritesListName || hit.label == kDownloadListName) {
                grey.push_back(ID_LIST_RENAME);
                grey.push_back(ID_LIST_DELETE);
            }
            return grey;
        }
        case kWebList:
            return std::vector<UINT>{ID_LIST_RENAME, ID_LIST_DELETE, ID_LIST_NEW, ID_LIST_ADD_LIST};
        case kWebFavourites:
            return std::vector<UINT>{ID_LIST_RENAME, ID_LIST_DELETE, ID_LIST_NEW, ID_LIST_ADD_LIST, ID_LIST_OPTIONS};
        default:
            return std::nullopt;  // search results, and children of no known root
        }
    }
    return std::nullopt;
}

bool PrepareTreeMenu(HMENU menu, const TreeMenuHit& hit) {
    const std::optional<std::vector<UINT>> grey = TreeMenuGreying(hit);
    if (!grey) return false;
    for (UINT id : *grey) EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
    return true;
}

}  // namespace orvo
