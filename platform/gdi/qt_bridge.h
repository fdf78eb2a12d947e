// For the rest of the platform layer (windows, tools): the QImage behind a
// colour bitmap, so a window can show its back buffer and a tool can save one.
#pragma once

#include <QImage>

#include "platform/gdi/gdi_types.h"

namespace platform {

// A copy of the bitmap's pixels (monochrome bitmaps come out black and white);
// a null image for a bad handle.
QImage BitmapToQImage(HBITMAP bmp);
// The bitmap's own pixels, to paint on; null for a bad or monochrome bitmap.
// Valid while the bitmap lives.
QImage* BitmapImage(HBITMAP bmp);

}  // namespace platform
