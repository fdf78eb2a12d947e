/*
 * Subclasses an edit control to swap its text for a hint as focus comes and goes, forward Enter,
 * and pass theme colours to the control. Init needs the control to be subclassed already; it joins
 * the skin manager, whose theme messages refresh the colours until Leave withdraws.
 */
#include "ui/search/mac_edit.h"

#include "platform/gdi/window_paint.h"
#include "platform/window/edit_control.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"

namespace orvo::ui {

using namespace platform;

const wchar_t CMacEdit::kHint[] = L"输入你想搜索的歌曲、歌手或专辑...";

CMacEdit::~CMacEdit() { Leave(); }

void CMacEdit::Init() {
    ComPtr<Skin::ISkinMgr> skins;
    // Remembers whether joining worked, so that Leave withdraws only from a registration that
    // exists.
    if (SUCCEEDED(Skin::GetSkinMgr(skins.put())) && subclassed()) advised_ = SUCCEEDED(skins->Advise(subclassed()));
    Skin::GetCurrentScheme(scheme_.put());
    ReadColours();
    SetWindowText(subclassed(), kHint);
}

COLORREF CMacEdit::colour(ColourProperty property) const {
    // The properties are consecutive, so kBorderColour gives 3804 - 3802 = 2; a value outside the
    // enum would index past the arrays.
    const int i = property - kTextColour;
    return has_colour_[i] ? colours_[i] : kEditColourUnset;
}

// A theme without owner 23's colours leaves the control's own: nothing reads
// a colour the theme did not give.
void CMacEdit::ReadColours() {
    for (int i = 0; i < 4; ++i) {
        COLORREF c = 0;
        // The flag is kept apart from the value because 0 is also a real colour, black.
        has_colour_[i] = scheme_ && scheme_->GetColor(kColourOwner, 0, 0, kTextColour + i, &c);
        colours_[i] = c;
    }
    EditColours colours;
    colours.text = colour(kTextColour);
    colours.read_only_text = colour(kReadOnlyTextColour);
    colours.border = colour(kBorderColour);
    colours.background = colour(kBackColour);
    if (subclassed()) {
        DefaultProc(EM_SETTHEMECOLOURS, 0, reinterpret_cast<LPARAM>(&colours));
        InvalidateRect(subclassed(), nullptr, TRUE);
    }
}

void CMacEdit::Leave() {
    if (!advised_) return;
    // Both WM_DESTROY and the destructor come here; clearing the flag first makes the second call
    // do nothing.
    advised_ = false;
    ComPtr<Skin::ISkinMgr> skins;
    if (SUCCEEDED(Skin::GetSkinMgr(skins.put())) && subclassed()) skins->Unadvise(subclassed());
    scheme_ = nullptr;
}

LRESULT CMacEdit::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_SETFOCUS:
        SetWindowText(subclassed(), L"");
        break;
    case WM_KILLFOCUS:
        // This replaces whatever was typed, so a search text has to be read while the box still
        // has the focus.
        SetWindowText(subclassed(), kHint);
        break;
    case WM_KEYDOWN:
        // The parent starts the search; the key still reaches the control.
        if (wparam == static_cast<WPARAM>(VK_RETURN))
            if (HWND parent = GetParent(subclassed())) SendMessage(parent, WM_KEYDOWN, wparam, lparam);
        break;
    case Skin::WM_THEME_CHANGED:
        scheme_ = ComPtr<Skin::ISkinScheme>(reinterpret_cast<Skin::ISkinScheme*>(lparam));
        ReadColours();
        return 0;
    case WM_DESTROY:
        // Done while the window handle is still valid, since Unadvise needs it.
        Leave();
        break;
    default:
        break;
    }
    return DefaultProc(msg, wparam, lparam);
}

}  // namespace orvo::ui
