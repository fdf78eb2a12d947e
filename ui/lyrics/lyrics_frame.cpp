/*
 * Holds the parts of the lyrics frame that do not depend on its template arguments: choosing and
 * showing a context menu, recognising the commands to pass on, and reading the theme and the
 * settings. Nothing is kept between calls; the scheme and the configuration are fetched when
 * needed.
 */
#include "ui/lyrics/lyrics_frame.h"

#include "platform/window/input.h"
#include "skin/skin_mgr.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/shared_menu.h"

using namespace platform;

namespace orvo::ui::lyrics_frame_detail {

namespace {

// The lyrics submenu of the shared popup: search, assign, upload.
constexpr int kLyricsSubmenu = 7;

// Right and bottom are exclusive: a window from x 10 to 110 takes 109 but not 110. A null window
// contains no point, so without a view the shared popup opens.
bool Inside(HWND window, POINT screen) {
    RECT r{0, 0, 0, 0};
    return window && GetWindowRect(window, &r) && screen.x >= r.left && screen.x < r.right && screen.y >= r.top &&
           screen.y < r.bottom;
}

ComPtr<Skin::ISkinScheme> Scheme() {
    ComPtr<Skin::ISkinScheme> scheme;
    Skin::GetCurrentScheme(scheme.put());
    return scheme;
}

}  // namespace

void ShowContextMenu(HWND frame, HWND controller, HWND view, POINT screen) {
    if (screen.x == -1 && screen.y == -1) {
        RefreshCursorPos();  // from the keyboard: at the pointer, wherever it is
        GetCursorPos(&screen);
    }
    if (Inside(view, screen)) {
        TrackSharedSubmenu(kLyricsSubmenu, frame, screen);
        return;
    }
    ComPtr<IConfig> config;
    GetConfig(config.put());
    TrackFrameMenu(controller, screen, config.get());
}

bool IsForwardedCommand(unsigned id) {
    return id == ID_LYRICS_SEARCH || id == ID_LYRICS_ASSIGN || id == ID_LYRICS_UPLOAD || id == ID_OPTIONS_3;
}

bool ViewPlace(int window, RECT* out) {
    ComPtr<Skin::ISkinScheme> scheme = Scheme();
    Skin::ControlInfo view;
    if (!scheme || FAILED(scheme->FindControl(window, LyricsView::kControlId, &view))) return false;
    *out = view.place;
    return true;
}

// A missing configuration reads as a setting that is off.
bool Setting(IConfig* config, const wchar_t* key) { return config && config->GetBool(key); }

}  // namespace orvo::ui::lyrics_frame_detail
