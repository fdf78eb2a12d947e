/*
 * Keeps a back buffer and an invalid region for every window it has met, in one table behind a
 * mutex, and turns invalidations into WM_PAINT and finished drawing into calls of the flush hook.
 * Invalidating adds to the region and tells the invalidated hook; PaintWindow or UpdateWindow
 * later sends WM_PAINT, whose BeginPaint takes the region as its clip and whose EndPaint may show
 * the result. The mutex is not recursive, and handlers and hooks may come back into these
 * functions, so messages are sent and hooks called only after it is released.
 */
#include "platform/gdi/window_paint.h"

#include <map>
#include <mutex>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/region.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {
namespace {

using gdi_detail::ToQRect;

// A window's painting state, in client coordinates. The buffer is null while the client area is
// empty. No region at all means an uncut window, which is not the same as an empty region.
struct Surface {
    HBITMAP buffer = nullptr;
    QSize size;
    QRegion invalid;
    bool erase = false;
    std::optional<QRegion> region;
    int painting = 0;  // inside PaintWindow: EndPaint leaves showing to it
};

// The mutex guards all the other members. window_dcs remembers which window a DC was given out
// for, so that ReleaseWindowDC can refuse a wrong pair.
struct Surfaces {
    std::mutex mutex;
    std::map<HWND, Surface> by_window;
    std::map<HDC, HWND> window_dcs;
    WindowPaintHooks hooks;
};

// Allocated once and never deleted, so it can still be used while static objects are being
// destroyed at exit.
Surfaces& TheSurfaces() {
    static Surfaces* s = new Surfaces;
    return *s;
}

// Drops what belonged to windows that are gone (handles are never reused).
void PurgeLocked(Surfaces& s) {
    // erase returns the next entry, so the iterator moves on by itself only for windows that are
    // kept.
    for (auto it = s.by_window.begin(); it != s.by_window.end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        if (it->second.buffer) DeleteObject(it->second.buffer);
        it = s.by_window.erase(it);
    }
}

QRect ClientQRect(HWND hwnd) {
    RECT rc;
    return GetClientRect(hwnd, &rc) ? ToQRect(rc) : QRect();
}

// The window's surface with a buffer of its client size (a new buffer makes
// the whole window invalid). Null for a dead window.
Surface* SurfaceLocked(Surfaces& s, HWND hwnd) {
    PurgeLocked(s);
    // The size is read before the window is checked, so a size from a window that died before the
    // check is not used.
    const QRect client = ClientQRect(hwnd);
    if (!IsWindow(hwnd)) return nullptr;
    Surface& surface = s.by_window[hwnd];
    // An empty client area never gets a buffer, so this branch then runs on each call and leaves
    // the invalid region empty. Otherwise it runs on first use and on a change of size: going from
    // 200x100 to 300x100 drops the old picture and makes all 300x100 invalid.
    if (surface.size != client.size() || !surface.buffer) {
        if (surface.buffer) DeleteObject(surface.buffer);
        surface.buffer = client.isEmpty() ? nullptr : CreateCompatibleBitmap(nullptr, client.width(), client.height());
        surface.size = client.size();
        surface.invalid = QRegion(client);
        surface.erase = true;
    }
    return &surface;
}

// Without a clip the DC reaches the whole buffer; an empty region is still set as a clip, as
// BeginPaint does when nothing is invalid. The caller has to delete the DC.
HDC DcOn(HBITMAP buffer, const std::optional<QRegion>& clip) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    if (buffer) SelectObject(dc, buffer);
    if (clip) gdi_detail::GetDC(dc)->clip = *clip;
    return dc;
}

// The hook is copied under the lock and called after it, so it may itself invalidate or paint.
void Invalidate(HWND hwnd, const QRegion& area, bool erase) {
    Surfaces& s = TheSurfaces();
    std::function<void(HWND)> hook;
    {
        std::lock_guard lock(s.mutex);
        Surface* surface = SurfaceLocked(s, hwnd);
        if (!surface) return;
        // Cut to the buffer: on a surface 100 wide, an area from x = 90 to 120 adds only 90 to
        // 100.
        surface->invalid |= area.intersected(QRect(QPoint(0, 0), surface->size));
        // One request to erase holds for the whole invalid region until it is painted or
        // validated.
        surface->erase = surface->erase || erase;
        hook = s.hooks.invalidated;
    }
    if (hook) hook(hwnd);
}

// Works only on an entry that exists and creates no buffer. Without an area everything becomes
// valid; the wish to erase is dropped only once nothing invalid is left.
void Validate(HWND hwnd, const std::optional<QRegion>& area) {
    Surfaces& s = TheSurfaces();
    std::lock_guard lock(s.mutex);
    auto it = s.by_window.find(hwnd);
    if (it == s.by_window.end()) return;
    it->second.invalid = area ? it->second.invalid.subtracted(*area) : QRegion();
    if (it->second.invalid.isEmpty()) it->second.erase = false;
}

// Shows what changed under area (the whole client area when none).
void Flush(HWND hwnd, const std::optional<QRect>& area = std::nullopt) {
    std::function<void(HWND, const QRect&)> hook;
    {
        std::lock_guard lock(TheSurfaces().mutex);
        hook = TheSurfaces().hooks.flush;
    }
    const QRect client = ClientQRect(hwnd);
    // An area wholly outside the client area ends up empty, and the hook is not called.
    const QRect shown = area ? area->intersected(client) : client;
    if (hook && !shown.isEmpty()) hook(hwnd, shown);
}

}  // namespace

namespace gdi_detail {

HDC GetWindowDC(HWND hwnd) {
    Surfaces& s = TheSurfaces();
    std::lock_guard lock(s.mutex);
    Surface* surface = SurfaceLocked(s, hwnd);
    if (!surface) return nullptr;
    HDC dc = DcOn(surface->buffer, std::nullopt);
    // Recorded so that ReleaseWindowDC accepts this DC, once and for this window only.
    if (dc) s.window_dcs[dc] = hwnd;
    return dc;
}

int ReleaseWindowDC(HWND hwnd, HDC hdc) {
    Surfaces& s = TheSurfaces();
    {
        std::lock_guard lock(s.mutex);
        auto it = s.window_dcs.find(hdc);
        // An unknown DC, a second release or another window's DC returns 0 and leaves the DC
        // alone.
        if (it == s.window_dcs.end() || it->second != hwnd) return 0;
        s.window_dcs.erase(it);
    }
    // A clipped DC changed nothing outside its clip: only that is shown again.
    std::optional<QRect> drawn;
    // Must be read before DeleteDC. The bounding box also takes in gaps between separate pieces of
    // the clip.
    if (auto dc = gdi_detail::GetDC(hdc); dc && dc->clip) drawn = dc->clip->boundingRect();
    DeleteDC(hdc);
    if (IsWindow(hwnd)) Flush(hwnd, drawn);
    return 1;
}

}  // namespace gdi_detail

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    Surfaces& s = TheSurfaces();
    bool erase = false;
    {
        std::lock_guard lock(s.mutex);
        Surface* surface = SurfaceLocked(s, hwnd);
        if (!surface) return nullptr;
        // The DC and rcPaint take the region before it is emptied below; the other order would
        // clip away everything.
        ps->hdc = DcOn(surface->buffer, surface->invalid);
        ps->rcPaint = gdi_detail::ToRect(surface->invalid.boundingRect());
        erase = surface->erase;
        surface->invalid = QRegion();
        surface->erase = false;
    }
    if (!ps->hdc) return nullptr;
    // A nonzero answer means that the handler erased the background. With erasing asked for and an
    // answer of 0, fErase becomes TRUE and the painter has to do it; without the request no
    // message is sent.
    ps->fErase = erase && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0);
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    DeleteDC(ps->hdc);
    bool show_now = false;
    {
        std::lock_guard lock(TheSurfaces().mutex);
        auto it = TheSurfaces().by_window.find(hwnd);
        // Inside PaintWindow the count is above zero and nothing is flushed, because its caller
        // gets the finished image. After a WM_PAINT from UpdateWindow the count is normally zero
        // and the whole client area is shown.
        show_now = it != TheSurfaces().by_window.end() && it->second.painting == 0;
    }
    if (show_now) Flush(hwnd);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!IsWindow(hwnd)) return FALSE;
    Invalidate(hwnd, rect ? QRegion(ToQRect(*rect)) : QRegion(ClientQRect(hwnd)), erase != FALSE);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    if (!IsWindow(hwnd)) return FALSE;
    Invalidate(hwnd, rgn ? RegionToQRegion(rgn) : QRegion(ClientQRect(hwnd)), erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    if (!IsWindow(hwnd)) return FALSE;
    Validate(hwnd, rect ? std::optional<QRegion>(QRegion(ToQRect(*rect))) : std::nullopt);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    if (!IsWindow(hwnd)) return FALSE;
    // A null handle validates everything, but a handle that names no region gives an empty one and
    // validates nothing.
    Validate(hwnd, rgn ? std::optional<QRegion>(RegionToQRegion(rgn)) : std::nullopt);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
    Surfaces& s = TheSurfaces();
    std::lock_guard lock(s.mutex);
    // May create or resize the surface, so a window seen for the first time or just resized
    // reports its whole client area.
    Surface* surface = SurfaceLocked(s, hwnd);
    if (!surface) return FALSE;
    if (rect) *rect = gdi_detail::ToRect(surface->invalid.boundingRect());
    return surface->invalid.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    // FALSE comes both for a dead window and for one with nothing to paint; IsWindow tells them
    // apart.
    if (!GetUpdateRect(hwnd, nullptr, FALSE)) return IsWindow(hwnd);
    SendMessage(hwnd, WM_PAINT, 0, 0);
    Validate(hwnd, std::nullopt);  // a handler that did not paint leaves nothing pending
    return TRUE;
}

// rgn wins over rect when both are given. Invalidating comes first, so that RDW_UPDATENOW in the
// same call paints the new area too.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    if (!IsWindow(hwnd)) return FALSE;
    if (flags & RDW_INVALIDATE) {
        if (rgn)
            InvalidateRgn(hwnd, rgn, (flags & RDW_ERASE) != 0);
        else
            InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
    }
    if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
    return TRUE;
}

// The handle is deleted on every path, even for a dead window; what stays is a QRegion copy.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
    if (!IsWindow(hwnd)) {
        if (rgn) DeleteObject(rgn);
        return 0;
    }
    std::optional<QRegion> region;
    if (rgn) {
        region = RegionToQRegion(rgn);
        DeleteObject(rgn);
    }
    Surfaces& s = TheSurfaces();
    std::function<void(HWND, const std::optional<QRegion>&)> hook;
    {
        std::lock_guard lock(s.mutex);
        Surface* surface = SurfaceLocked(s, hwnd);
        if (!surface) return 0;
        surface->region = region;
        hook = s.hooks.region_changed;
    }
    if (hook) hook(hwnd, region);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

// The result tells the shape: no rectangles give NULLREGION, one SIMPLEREGION, two or more
// COMPLEXREGION.
int GetWindowRgn(HWND hwnd, HRGN rgn) {
    if (!rgn) return ERROR;
    std::optional<QRegion> region;
    {
        std::lock_guard lock(TheSurfaces().mutex);
        auto it = TheSurfaces().by_window.find(hwnd);
        if (it == TheSurfaces().by_window.end() || !IsWindow(hwnd) || !it->second.region) return ERROR;
        region = it->second.region;
    }
    auto target = gdi_detail::GetRegion(rgn);
    if (!target) return ERROR;
    target->rgn = *region;
    return region->isEmpty() ? NULLREGION : region->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRegion RegionToQRegion(HRGN rgn) {
    auto region = gdi_detail::GetRegion(rgn);
    return region ? region->rgn : QRegion();
}

// Replaces all hooks together. A call that has already copied an old hook may still run it
// afterwards.
void SetWindowPaintHooks(WindowPaintHooks hooks) {
    std::lock_guard lock(TheSurfaces().mutex);
    TheSurfaces().hooks = std::move(hooks);
}

// Brings the buffer up to date and returns its image, sending WM_PAINT only when something is
// invalid. The buffer behind the image is deleted once the window is resized or gone, so the
// pointer is not for keeping.
const QImage* PaintWindow(HWND hwnd, const QRegion& exposed) {
    Surfaces& s = TheSurfaces();
    HBITMAP buffer = nullptr;
    bool pending = false;
    {
        std::lock_guard lock(s.mutex);
        Surface* surface = SurfaceLocked(s, hwnd);
        if (!surface) return nullptr;
        if (!exposed.isEmpty()) {
            surface->invalid |= exposed.intersected(QRect(QPoint(0, 0), surface->size));
            surface->erase = true;
        }
        pending = !surface->invalid.isEmpty();
        // A count and not a flag, so that a nested PaintWindow does not end the outer one's hold
        // on EndPaint.
        if (pending) ++surface->painting;
    }
    if (pending) {
        SendMessage(hwnd, WM_PAINT, 0, 0);
        std::lock_guard lock(s.mutex);
        // Looked up again, since the handler may have destroyed the window and its entry with it.
        // The pointer from before the message must not be used here.
        auto it = s.by_window.find(hwnd);
        if (it != s.by_window.end()) {
            --it->second.painting;
            it->second.invalid = QRegion();
            it->second.erase = false;
        }
    }
    std::lock_guard lock(s.mutex);
    auto it = s.by_window.find(hwnd);
    if (it == s.by_window.end() || !IsWindow(hwnd)) return nullptr;
    buffer = it->second.buffer;
    return buffer ? BitmapImage(buffer) : nullptr;
}

// Gives the buffer as it stands, without painting; null before the first use or for an empty
// client area.
const QImage* WindowBackBuffer(HWND hwnd) {
    std::lock_guard lock(TheSurfaces().mutex);
    auto it = TheSurfaces().by_window.find(hwnd);
    if (it == TheSurfaces().by_window.end() || !it->second.buffer) return nullptr;
    return BitmapImage(it->second.buffer);
}

}  // namespace platform
