// Showing a popup menu and acting on the choice: TrackPopupMenu runs the menu
// until the user chooses or dismisses it, then either returns the command
// (TPM_RETURNCMD) or sends it to the owner window as WM_COMMAND. Tests and
// tools answer menus through a hook instead, without any popup loop.
#pragma once

#include <functional>

#include "platform/menu/menu.h"

namespace platform {

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// With TPM_RETURNCMD: the chosen command, 0 when none was chosen. Otherwise
// TRUE when the menu was shown; a chosen command reaches the owner as
// WM_COMMAND (the id in the low word, notification 0, lParam 0) sent after
// the menu has closed. A mouse capture is released before the menu opens.
// (x, y) is a screen point; the alignment flags place the menu around it.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);

// What the hook and the presenter are asked to show.
struct PopupRequest {
    HMENU menu = nullptr;
    UINT flags = 0;
    POINT at;
    HWND owner = nullptr;
};

// The hook answers every menu in place of the user: it may inspect the menu
// (DescribeMenu, MenuListing) and returns the command to choose, 0 to dismiss.
// A command the menu does not offer as an enabled item counts as dismissed.
// An empty function removes the hook.
using PopupMenuHook = std::function<UINT(const PopupRequest&)>;
void SetPopupMenuHook(PopupMenuHook hook);

namespace detail {
// The part that shows menus on screen (the widget library) installs itself
// here; without it and without a hook, a menu is dismissed at once.
using PopupPresenter = UINT (*)(const PopupRequest&);
void SetPopupPresenter(PopupPresenter presenter);
}  // namespace detail

}  // namespace platform
