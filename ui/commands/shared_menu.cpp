#include "ui/commands/shared_menu.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "core/parse_number.h"
#include "platform/file_contents.h"
#include "platform/menu/track_popup.h"
#include "platform/text_encoding.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "skin/theme_loader.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"
#include "ui/commands/list_menus.h"

using namespace platform;

namespace orvo {
namespace {

namespace fs = std::filesystem;

std::vector<MenuTemplateItem> SharedPopup() {
    return {
        MenuCommand(ID_OPTIONS, L"Orvo选项(&O)"),
        MenuPopup(L"关于", {MenuCommand(ID_HOME_PAGE, L"访问网站(&W)"), MenuCommand(ID_BUG_PAGE, L"意见反馈"),
                            MenuCommand(ID_HELP_PAGE, L"使用帮助"), MenuCommand(ID_ABOUT, L"关于Orvo(A)")}),
        MenuSeparator(),
        MenuPopup(L"播放控制",
                  {MenuCommand(ID_PLAY, L"播放(&P)"), MenuCommand(ID_PAUSE, L"暂停(&P)"),
                   MenuCommand(ID_STOP, L"停止(&S)"), MenuSeparator(), MenuCommand(ID_SEEK_BACK, L"快退5秒(&B)"),
                   MenuCommand(ID_SEEK_FORWARD, L"快进5秒(&F)"), MenuSeparator(), MenuCommand(ID_PREV, L"上一首(&R)"),
                   MenuCommand(ID_NEXT, L"下一首(&N)"), MenuSeparator(), MenuCommand(ID_OPEN_FILE, L"播放文件(&O)"),
                   MenuCommand(ID_OPEN_CD, L"播放C&D/DVD"), MenuCommand(ID_OPEN_URL, L"播放&URL"), MenuSeparator(),
                   MenuCommand(ID_CLOSE_FILE, L"关闭文件(&C)")}),
        MenuPopup(L"播放模式", {MenuCommand(50034, L"单曲播放(&S)"), MenuCommand(50035, L"单曲循环(&I)"),
                                MenuCommand(50037, L"顺序播放(&N)"), MenuCommand(50036, L"循环播放(&C)"),
                                MenuCommand(50038, L"随机播放(&R)"), MenuSeparator(),
                                MenuCommand(ID_AUTOSWITCH_LIST, L"自动切换列表(&A)")}),
        MenuSeparator(),
        MenuPopup(L"视觉外观", {MenuCommand(ID_VISUAL_OFF, L"不显示(&N)"), MenuCommand(ID_VISUAL_ON, L"显示(&S)")}),
        MenuPopup(L"歌词秀(L)", {MenuCommand(ID_LYRICS_SEARCH, L"在线搜索(&D)..."),
                                 MenuCommand(ID_LYRICS_ASSIGN, L"关联歌词(&L)..."),
                                 MenuCommand(ID_LYRICS_UPLOAD, L"上传歌词(&U)")}),
        MenuPopup(L"查看(&V)", {MenuCommand(ID_TOGGLE_LYRICS, L"歌词秀(&L)\tF2"),
                                MenuCommand(ID_TOGGLE_EQ, L"均衡器(E)\tF3"),
                                MenuCommand(ID_TOGGLE_PLAYLIST, L"播放列表(P) \tF4")}),
        MenuPopup(L"皮肤(&S)",
                  {MenuCommand(ID_SKIN_DEFAULT, L"默认"), MenuSeparator(), MenuCommand(kSkinPlaceholder, L"<>")}),
        MenuSeparator(),
        MenuCommand(ID_STAY_ON_TOP, L"总在最前"),
        MenuCommand(ID_SHOW_MAIN, L"显示主界面"),
        MenuCommand(ID_HIDE_FRAMES, L"最小化(&N)"),
        MenuCommand(ID_REARRANGE, L"重新排列(&R)"),
        MenuCommand(ID_EXIT, L"退出(&X)"),
    };
}

// A "&" in a name would otherwise mark the next character as the mnemonic.
std::wstring MenuText(std::wstring name) {
    for (size_t at = name.find(L'&'); at != std::wstring::npos; at = name.find(L'&', at + 2)) name.insert(at, 1, L'&');
    return name;
}

void FillThemes(HMENU skins, ThemeList& themes, IConfig* config) {
    if (!themes) {
        themes.emplace();
        const wchar_t* bin = config ? config->GetString(L"run.bin") : nullptr;
        if (bin && *bin) *themes = ScanThemes(WideToUtf8Lossless(bin));
    }
    if (!skins || !config) return;
    const wchar_t* current = config->GetString(L"main.theme-file");
    int match = -1;
    for (size_t i = 0; i < themes->size(); ++i) {
        const ThemeEntry& entry = (*themes)[i];
        InsertMenu(skins, kSkinPlaceholder, MF_BYCOMMAND | MF_STRING, ID_SKIN_FIRST + i, entry.name.c_str());
        if (current && entry.path == current) match = static_cast<int>(i);
    }
    RemoveMenu(skins, kSkinPlaceholder, MF_BYCOMMAND);
    if (match >= 0) {
        // The placeholder that opened the range is gone; the range is the same.
        CheckMenuRadioItem(skins, ID_SKIN_FIRST, kSkinPlaceholder + static_cast<UINT>(themes->size()),
                           ID_SKIN_FIRST + static_cast<UINT>(match), MF_BYCOMMAND);
    }
}

}  // namespace

void RegisterProgramMenus() {
    static std::once_flag once;
    // Every menu of the program, registered together so that no window
    // shows a menu before its table is there.
    std::call_once(once, [] {
        RegisterMenuResource(kMainMenuResource,
                             {MenuPopup(L"", SharedPopup()), SongItemMenuTable(), PlaylistsMenuTable()});
        RegisterMenuResource(kListMenuResource, ListMenuTable());
    });
}

std::string ReadThemeName(const std::string& path) {
    static constexpr std::string_view kTag = "<theme name=\"";
    // The menu opens on the UI thread: a named pipe or a device among the
    // themes must neither block it nor be read without end.
    std::string text;
    if (!platform::ReadFileContents(path, &text, Skin::kMaxThemeFileBytes)) return {};
    const size_t at = text.find(kTag);
    if (at == std::string::npos) return {};
    const size_t start = at + kTag.size();
    const size_t end = text.find_first_of("\"\n", start);
    return end == std::string::npos || text[end] != '"' ? std::string() : text.substr(start, end - start);
}

std::vector<ThemeEntry> ScanThemes(const std::string& bin) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator it(fs::path(bin) / "skin", error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        // An entry that cannot be looked at is skipped; a dangling link is no
        // folder. A named pipe, device or socket is no theme either.
        const fs::file_status status = it->status(kind_error);
        if (kind_error && kind_error != std::errc::no_such_file_or_directory) continue;
        if (fs::exists(status) && !fs::is_regular_file(status)) continue;
        if (it->path().extension().string() != ".conf") continue;
        files.push_back(it->path());
    }
    // A folder lists in no particular order; bytes of the name give one.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    std::vector<ThemeEntry> themes;
    for (const fs::path& file : files) {
        const std::string file_name = file.filename().string();
        std::string name = ReadThemeName(file.string());
        if (name.empty()) name = file_name;
        const std::string path = "skin/" + file_name;
        if (!IsValidUtf8(name) || !IsValidUtf8(path)) continue;
        themes.push_back({MenuText(Utf8ToWideReplacing(name)), Utf8ToWideLossless(path)});
    }
    return themes;
}

void FillSharedMenu(HMENU popup, ThemeList& themes, IConfig* config) {
    FillThemes(GetSubMenu(popup, kSkinSubmenu), themes, config);
    if (!config) return;
    if (HMENU visual = GetSubMenu(popup, kVisualSubmenu)) {
        // Only the item that changes the state stays.
        RemoveMenu(visual, config->GetBool(L"p.show-visual") ? ID_VISUAL_ON : ID_VISUAL_OFF, MF_BYCOMMAND);
    }
    MarkPlayModes(GetSubMenu(popup, kPlayModeSubmenu), config, false);
}

UINT TrackSharedMenu(HWND owner, ThemeList& themes, IConfig* config, UINT default_item) {
    RegisterProgramMenus();
    HMENU menu = LoadMenu(nullptr, kMainMenuResource);
    if (!menu) return 0;
    HMENU popup = GetSubMenu(menu, 0);
    UINT chosen = 0;
    if (popup) {
        FillSharedMenu(popup, themes, config);
        if (config && config->GetBool(L"ui.staytop")) CheckMenuItem(popup, ID_STAY_ON_TOP, MF_BYCOMMAND | MF_CHECKED);
        SetMenuDefaultItem(popup, default_item, FALSE);
        POINT at{0, 0};
        GetCursorPos(&at);
        chosen = static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr));
    }
    DestroyMenu(menu);
    return chosen;
}

void TrackFrameMenu(HWND controller, POINT screen, IConfig* config) {
    RegisterProgramMenus();
    HMENU menu = LoadMenu(nullptr, kMainMenuResource);
    if (!menu) return;
    if (HMENU popup = GetSubMenu(menu, 0)) {
        if (controller) SendMessage(controller, WM_FILL_FRAME_MENU, reinterpret_cast<WPARAM>(popup), 0);
        if (config && config->GetBool(L"ui.staytop")) CheckMenuItem(popup, ID_STAY_ON_TOP, MF_BYCOMMAND | MF_CHECKED);
        TrackPopupMenu(popup, 0, screen.x, screen.y, 0, controller, nullptr);
    }
    DestroyMenu(menu);
}

void TrackSharedSubmenu(int index, HWND target, POINT screen) {
    RegisterProgramMenus();
    HMENU menu = LoadMenu(nullptr, kMainMenuResource);
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    if (HMENU submenu = popup ? GetSubMenu(popup, index) : nullptr)
        TrackPopupMenu(submenu, 0, screen.x, screen.y, 0, target, nullptr);
    DestroyMenu(menu);
}

}  // namespace orvo
