// The one-line edit control ("Edit"). Its text is the window's text: typing
// and SetWindowText both change it, and each change tells the parent
// WM_COMMAND (id, EN_CHANGE). Keys reach the control through the queue as
// WM_KEYDOWN and WM_CHAR, so a subclass sees them before they edit the text.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

namespace platform {

inline constexpr wchar_t WC_EDIT[] = L"Edit";

constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;

constexpr UINT EM_SETSEL = 0x00B1;       // wParam first, lParam end (-1: to the end)
constexpr UINT EM_LIMITTEXT = 0x00C5;    // wParam characters (0: no limit)
constexpr UINT EM_SETREADONLY = 0x00CF;  // wParam TRUE/FALSE

// Colours (0x00BBGGRR, red in the low byte) of an edit the program paints
// from its theme, in place of answering WM_CTLCOLOREDIT and painting the
// non-client border. kEditColourUnset keeps the control's own colour; a set
// border colour makes a frameless edit draw a one-pixel border in it.
inline constexpr uint32_t kEditColourUnset = 0xFFFFFFFFu;
struct EditColours {
    uint32_t text = kEditColourUnset;
    uint32_t read_only_text = kEditColourUnset;
    uint32_t background = kEditColourUnset;
    uint32_t border = kEditColourUnset;
};
// lParam: const EditColours*; copied.
constexpr UINT EM_SETTHEMECOLOURS = WM_USER + 0x0100;

}  // namespace platform
