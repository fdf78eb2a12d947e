// The program's one popup menu (menu resource 128, submenu 0): shown by the
// notification-area icon and by the main frames, filled before each showing
// with the theme list, the visualisation switch and the play mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/menu/menu.h"

namespace orvo {

inline constexpr platform::UINT kMainMenuResource = 128;
// No item carries it, so no item shows as the default.
inline constexpr platform::UINT kTrayDefaultItem = 57600;
// Positions of the filled submenus in submenu 0.
inline constexpr int kPlayModeSubmenu = 4;
inline constexpr int kVisualSubmenu = 6;
inline constexpr int kSkinSubmenu = 9;
// The skin submenu's placeholder, replaced by the theme names.
inline constexpr platform::UINT kSkinPlaceholder = 32893;

// Registers the program's menu tables (menus 128 and 211); done once, idempotent.
void RegisterProgramMenus();

// One theme of the skin menu.
struct ThemeEntry {
    std::wstring name;  // as shown, with "&" doubled
    std::wstring path;  // "skin/" and the file name
};
using ThemeList = std::optional<std::vector<ThemeEntry>>;

// The display name in a theme file: the text after the first `<theme
// name="` up to the next double quote on that line; empty when the line has
// none, when no line has it, or when the file cannot be read (as the theme
// loader reads it: regular files up to Skin::kMaxThemeFileBytes).
std::string ReadThemeName(const std::string& path);

// The themes in the folder bin/skin: regular files (a dangling link too, but
// no folder, named pipe or device) whose extension is exactly ".conf", in
// byte order of their names.
std::vector<ThemeEntry> ScanThemes(const std::string& bin);

// Fills submenus 9 (themes, read into `themes` when it is empty), 6 and 4 of
// the popup from the settings.
void FillSharedMenu(platform::HMENU popup, ThemeList& themes, IConfig* config);

// The menu as the tray shows it: loaded, filled, 50073 checked with
// ui.staytop, shown at the cursor for the owner. Returns the command chosen
// (0 for none); the caller carries it out.
platform::UINT TrackSharedMenu(platform::HWND owner, ThemeList& themes, IConfig* config,
                               platform::UINT default_item);

// The menu as a frame shows it at a screen point: loaded, filled by the
// controller (WM_FILL_FRAME_MENU), 50073 checked with ui.staytop; its
// commands go to the controller.
void TrackFrameMenu(platform::HWND controller, platform::POINT screen, IConfig* config);

// Submenu `index` of the shared popup at a screen point, its commands sent
// to `target`.
void TrackSharedSubmenu(int index, platform::HWND target, platform::POINT screen);

}  // namespace orvo
