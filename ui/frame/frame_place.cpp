/*
 * Picks a rectangle for a skinned frame and moves the frame there. RestoreFramePlace tries the
 * saved placement first and turns to ThemeFrameRect only when that read fails. When both fail it
 * returns before the move, so the frame stays as it was.
 */
#include "ui/frame/frame_place.h"

#include "platform/com/com_ptr.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "ui/snap/placement.h"

namespace Skin {

bool ThemeFrameRect(ISkinScheme* scheme, int window, platform::RECT* out) {
    // Declared at function level because it holds the reference that keeps a looked-up scheme
    // valid until the return.
    platform::ComPtr<ISkinScheme> current;
    if (!scheme && platform::SUCCEEDED(GetCurrentScheme(current.put()))) scheme = current.get();
    ControlInfo first;
    // A theme without the window answers S_FALSE, which is no success here.
    if (!scheme || scheme->GetControlAt(window, 0, &first) != platform::S_OK) return false;
    *out = first.place;
    return true;
}

bool RestoreFramePlace(platform::HWND frame, orvo::IConfig* config, const wchar_t* key, PlaceKind kind,
                       ISkinScheme* scheme, int window, platform::UINT extra_flags) {
    using namespace platform;
    RECT place;
    if (!orvo::ui::ReadPlacementRect(config, key, &place) && !ThemeFrameRect(scheme, window, &place)) return false;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | extra_flags;
    // The width and height passed below are then ignored: a saved 300 by 200 place moves the frame
    // but leaves its size.
    if (kind == PlaceKind::kPosition) flags |= SWP_NOSIZE;
    SetWindowPos(frame, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top, flags);
    return true;
}

}  // namespace Skin
