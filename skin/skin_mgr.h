// The skin manager: the one process-wide owner of the loaded theme. It loads
// theme files, hands out schemes of the theme's styles and tells the windows
// advised with it, synchronously and in advise order, after every load that
// succeeded. UI thread only.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "platform/window/messages.h"
#include "skin/skin_scheme.h"

namespace Skin {

// Sent to every advised window after a theme loaded: wParam points to an
// empty narrow string, lParam is the new current ISkinScheme* (no reference
// for the receiver; null when the theme has no "default" style).
constexpr platform::UINT WM_THEME_CHANGED = platform::WM_APP + 101;

inline constexpr platform::IID IID_ISkinMgr = platform::MakeGuid("{00CAE004-0003-0000-B000-0000000000EE}");

class ISkinMgr : public platform::IUnknown {
public:
    // Loads the theme file (UTF-8 path) and makes its "default" style current,
    // then broadcasts WM_THEME_CHANGED. E_FAIL for a null path or a theme that
    // did not load: the tables are then empty, and schemes handed out earlier
    // keep answering from the theme they were made of.
    virtual platform::HRESULT LoadTheme(const char* path) = 0;
    // Duplicates are kept: a window advised twice hears every load twice.
    virtual platform::HRESULT Advise(platform::HWND hwnd) = 0;
    // Removes every occurrence of the window.
    virtual platform::HRESULT Unadvise(platform::HWND hwnd) = 0;
    // E_FAIL for null arguments or a style the loaded theme lacks.
    virtual platform::HRESULT CreateScheme(const char* style, ISkinScheme** out) = 0;
    // The current scheme with a reference added (null when there is none).
    virtual platform::HRESULT GetScheme(ISkinScheme** out) = 0;
    // Makes the style current when it exists; always S_OK, broadcasts nothing.
    virtual platform::HRESULT SetScheme(const char* style) = 0;

protected:
    ~ISkinMgr() = default;
};

// The process-wide manager with a reference added, made on first use. The
// process holds no reference of its own: the manager goes with the last one,
// and a later call makes a new one.
platform::HRESULT GetSkinMgr(ISkinMgr** out);
// E_FAIL when no manager could be had, else GetScheme's result.
platform::HRESULT GetCurrentScheme(ISkinScheme** out);
// Tint or untint the current scheme when there is one. S_OK when there was a
// scheme to change, E_FAIL otherwise.
platform::HRESULT SetSchemeTint(platform::COLORREF tint);
platform::HRESULT ClearSchemeTint();
// The wide path in the UTF-8 encoding, then LoadTheme: 0 when it loaded, 1 otherwise.
int LoadThemeFromWidePath(const wchar_t* path);

}  // namespace Skin
