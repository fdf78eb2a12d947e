/*
 * Keeps a bitmap selected in a memory DC together with a second copy of its pixels, so the visible
 * one can be recoloured and restored. Select swaps both at once; Tint and Untint read the copy and
 * write the DC, and do nothing when the copy could not be made.
 */
#include "skin/cache_dc.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"

namespace Skin {

using namespace platform;

CCacheDC::CCacheDC() : dc_(CreateCompatibleDC(nullptr)) {}

CCacheDC::~CCacheDC() {
    // Selecting null first takes the bitmap out of the DC, as GDI does not delete a bitmap that is
    // still selected.
    HBITMAP held = Select(nullptr, transcolor_);
    if (held) DeleteObject(held);
    if (dc_) DeleteDC(dc_);
}

void CCacheDC::DropCopy() {
    if (copy_dc_) {
        SelectObject(copy_dc_, copy_saved_);
        DeleteDC(copy_dc_);
    }
    if (copy_) DeleteObject(copy_);
    copy_dc_ = nullptr;
    copy_saved_ = nullptr;
    copy_ = nullptr;
}

HBITMAP CCacheDC::Select(HBITMAP bitmap, COLORREF transcolor) {
    HBITMAP previous = bitmap_;
    if (dc_ && saved_) SelectObject(dc_, saved_);
    saved_ = nullptr;
    DropCopy();
    transcolor_ = transcolor;
    bitmap_ = nullptr;
    size_ = SIZE{};
    if (!bitmap || !dc_) return previous;
    saved_ = SelectObject(dc_, bitmap);
    if (!saved_) return previous;
    bitmap_ = bitmap;
    BITMAP info;
    if (GetObjectW(bitmap, sizeof info, &info)) size_ = SIZE{info.bmWidth, info.bmHeight};
    // Keep the loaded pixels so a tint can always start from them.
    copy_ = CreateCompatibleBitmap(dc_, size_.cx, size_.cy);
    copy_dc_ = copy_ ? CreateCompatibleDC(dc_) : nullptr;
    if (copy_dc_) {
        copy_saved_ = SelectObject(copy_dc_, copy_);
        BitBlt(copy_dc_, 0, 0, size_.cx, size_.cy, dc_, 0, 0, SRCCOPY);
    } else {
        DropCopy();
    }
    return previous;
}

void CCacheDC::Tint(COLORREF tint) {
    if (!bitmap_ || !copy_dc_) return;
    // Channels only get lighter or stay: t = 128 and c = 100 give 255 - 127 * 155 / 255 = 178, and
    // t = 0 returns c.
    auto blend = [](int t, int c) { return 255 - (255 - t) * (255 - c) / 255; };
    for (int y = 0; y < size_.cy; ++y) {
        for (int x = 0; x < size_.cx; ++x) {
            const COLORREF c = GetPixel(copy_dc_, x, y);
            // The mask ignores the top byte, so only red, green and blue decide the match.
            if (((c ^ transcolor_) & 0x00FFFFFF) == 0) continue;
            SetPixel(dc_, x, y,
                     RGB(static_cast<BYTE>(blend(GetRValue(tint), GetRValue(c))),
                         static_cast<BYTE>(blend(GetGValue(tint), GetGValue(c))),
                         static_cast<BYTE>(blend(GetBValue(tint), GetBValue(c)))));
        }
    }
}

void CCacheDC::Untint() {
    if (!bitmap_ || !copy_dc_) return;
    BitBlt(dc_, 0, 0, size_.cx, size_.cy, copy_dc_, 0, 0, SRCCOPY);
}

}  // namespace Skin
