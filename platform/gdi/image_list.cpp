/*
 * Keeps equal-sized pictures cut from strip bitmaps and draws them by index onto a DC. Adding a
 * strip turns the mask colour into zero alpha once, so drawing never needs the mask again. Each
 * draw copies one picture into a temporary bitmap and lets AlphaBlend put it on the target.
 */
#include "platform/gdi/image_list.h"

#include <QImage>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/raster.h"

namespace platform {

struct IMAGELIST {
    int cx = 0;
    int cy = 0;
    std::vector<QImage> pictures;  // premultiplied ARGB, masked pixels fully transparent
};

// The handle is the heap object itself, owned by the caller until ImageList_Destroy; flags and
// size hints are ignored.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx < 1 || cy < 1) return nullptr;
    return new IMAGELIST{cx, cy, {}};
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!list) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
    if (!list) return -1;
    const QImage strip = BitmapToQImage(bitmap).convertToFormat(QImage::Format_RGB32);
    if (strip.isNull()) return -1;
    const QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    const int first = static_cast<int>(list->pictures.size());
    // With cx 16, a strip 50 wide gives pictures at 0, 16 and 32 and drops the last 2 columns; one
    // narrower than 16 adds none, so the result is -1.
    for (int left = 0; left + list->cx <= strip.width(); left += list->cx) {
        QImage picture(list->cx, list->cy, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // Rows below a strip shorter than cy keep the transparent fill.
        for (int y = 0; y < list->cy && y < strip.height(); ++y)
            for (int x = 0; x < list->cx; ++x) {
                const QRgb p = strip.pixel(left + x, y) | 0xFF000000u;
                if (p != key) picture.setPixel(x, y, p);
            }
        list->pictures.push_back(std::move(picture));
    }
    return static_cast<int>(list->pictures.size()) > first ? first : -1;
}

int ImageList_GetImageCount(HIMAGELIST list) { return list ? static_cast<int>(list->pictures.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!list || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dst, int x, int y, UINT style) {
    if (!list || i < 0 || i >= static_cast<int>(list->pictures.size()) || !dst) return FALSE;
    // Through a 32-bit bitmap and AlphaBlend, so the DC's origin and clip apply.
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, list->cx, list->cy);
    QImage* pixels = BitmapImage(bmp);
    if (!pixels) {
        DeleteObject(bmp);
        return FALSE;
    }
    const QImage& picture = list->pictures[static_cast<size_t>(i)];
    // The alpha byte is written raw: AlphaBlend reads it from the 4th byte.
    for (int py = 0; py < list->cy; ++py) {
        auto* row = reinterpret_cast<QRgb*>(pixels->scanLine(py));
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
        for (int px = 0; px < list->cx; ++px)
            row[px] = style & ILD_TRANSPARENT ? from[px] : (from[px] | 0xFF000000u);  // masked: opaque black
    }
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, bmp);
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    // With the constant alpha at its default 255, a pixel of alpha 0 keeps the target (0 + d * 255
    // / 255) and one of alpha 255 replaces it.
    const BOOL ok = AlphaBlend(dst, x, y, list->cx, list->cy, src, 0, 0, list->cx, list->cy, blend);
    // The bitmap is deselected first, since an object stays alive while a DC holds it.
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(bmp);
    return ok;
}

}  // namespace platform
