/*
 * Shifts and clips the caller's DC, sends the parent the erase and print messages synchronously,
 * then undoes both changes so the caller can go on drawing.
 */
#include "skin/parent_background.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace Skin {

using namespace platform;

LRESULT PaintParentBackground(HWND hwnd, HDC hdc, const RECT* rect) {
    HWND parent = GetParent(hwnd);
    if (!parent) parent = hwnd;

    // The parent paints in its client coordinates; the DC draws in the
    // window's, whose top-left corner lies here in the parent.
    POINT offset;
    MapWindowPoints(hwnd, parent, &offset, 1);

    HRGN saved_clip = nullptr;
    int had_clip = 0;
    if (rect) {
        saved_clip = CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn gives 1 for a copied region, 0 for no clip and -1 for failure; without a
        // saved state the clip is left alone.
        had_clip = saved_clip ? GetClipRgn(hdc, saved_clip) : -1;
        if (had_clip != -1) IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    }

    POINT old_origin;
    // For a child at (30, 40) the origin moves by (-30, -40), so the parent's pixel (30, 40) lands
    // on the child's (0, 0).
    const BOOL moved = OffsetViewportOrgEx(hdc, -offset.x, -offset.y, &old_origin);
    const WPARAM dc = reinterpret_cast<WPARAM>(hdc);
    SendMessage(parent, WM_ERASEBKGND, dc, 0);
    SendMessage(parent, WM_PRINTCLIENT, dc, PRF_CLIENT);
    if (moved) SetViewportOrgEx(hdc, old_origin.x, old_origin.y, nullptr);

    if (had_clip != -1 && rect) SelectClipRgn(hdc, had_clip == 1 ? saved_clip : nullptr);
    if (saved_clip) DeleteObject(saved_clip);
    return 0;
}

}  // namespace Skin
