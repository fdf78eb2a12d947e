// For the rest of the platform layer (windows, tools): the QImage behind a
// colour bitmap, so a window can show its back buffer and a tool can save one.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <functional>
#include <optional>

#include "platform/gdi/gdi_types.h"

namespace platform {

// A copy of the bitmap's pixels (monochrome bitmaps come out black and white);
// a null image for a bad handle.
QImage BitmapToQImage(HBITMAP bmp);
// The bitmap's own pixels, to paint on; null for a bad or monochrome bitmap.
// Valid while the bitmap lives.
QImage* BitmapImage(HBITMAP bmp);

// The QFont text of the font is drawn with; nothing for a bad handle.
std::optional<QFont> FontToQFont(HFONT font);

// The region's rectangles as a QRegion; empty for a bad handle.
QRegion RegionToQRegion(HRGN rgn);

// What the window painting tells the part that shows windows on screen.
struct WindowPaintHooks {
    // Something became invalid: a paint should follow soon.
    std::function<void(HWND)> invalidated;
    // The back buffer changed under rect (client coordinates): show it now.
    std::function<void(HWND, const QRect&)> flush;
    // The window's region changed (none: the whole rectangle).
    std::function<void(HWND, const std::optional<QRegion>&)> region_changed;
};
void SetWindowPaintHooks(WindowPaintHooks hooks);

// For the screen side's paint event: adds exposed to the invalid area, has
// the window paint what is invalid (WM_ERASEBKGND, WM_PAINT) and returns its
// back buffer; null for a dead window.
const QImage* PaintWindow(HWND hwnd, const QRegion& exposed);
// The back buffer as it is, without painting (null when it has none yet).
const QImage* WindowBackBuffer(HWND hwnd);

}  // namespace platform
