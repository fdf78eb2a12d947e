/*
 * Draws frames into a picture kept in memory and copies them to a target. Draw copies the whole
 * frame, while Update compares it with the pixels it last copied and sends only the box around the
 * changes. Both go through Fit, which keeps the memory DC and its picture until the size changes.
 * shown_ is emptied when the picture is made anew or Draw is used, and Update then copies
 * everything.
 */
#include "platform/gdi/buffered_draw.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/region.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"

namespace platform {

MemoryCanvas::~MemoryCanvas() { Free(); }

void MemoryCanvas::Free() {
    // The picture is taken out of the DC, by selecting back what was there first, before either is
    // deleted.
    if (dc_ && previous_) SelectObject(dc_, previous_);
    if (picture_) DeleteObject(picture_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    picture_ = nullptr;
    previous_ = nullptr;
    width_ = height_ = 0;
}

bool MemoryCanvas::Fit(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // The kept picture still holds the last frame, so the drawing function has to cover the whole
    // area itself.
    if (dc_ && width == width_ && height == height_) return true;
    Free();
    dc_ = CreateCompatibleDC(nullptr);
    picture_ = dc_ ? CreateCompatibleBitmap(dc_, width, height) : nullptr;
    if (!picture_) {
        Free();
        return false;
    }
    previous_ = SelectObject(dc_, picture_);
    width_ = width;
    height_ = height;
    // Sizes such as 20 x 10 and 10 x 20 have the same pixel count, so Update's size test alone
    // would take the old pixels for current ones.
    shown_.clear();
    return true;
}

void MemoryCanvas::Draw(HDC target, const RECT& area, const BufferedDrawing& draw) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!target || !Fit(width, height)) return;
    draw(dc_, area);
    BitBlt(target, area.left, area.top, width, height, dc_, 0, 0, SRCCOPY);
    shown_.clear();  // the target may not be where Update copies to
}

namespace {

// The smallest rectangle that holds every pixel where now differs from
// before (both width x height, row after row); empty when none does.
RECT ChangedBox(const uint32_t* now, const uint32_t* before, int width, int height) {
    // The box starts inside out, so that the first differing row sets each side. With width 4, a
    // difference in row 0 at column 1 and one in row 2 at column 3 give left 1, top 0, right 4,
    // bottom 3.
    RECT box{width, height, 0, 0};
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const uint32_t* a = now + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint32_t* b = before + static_cast<size_t>(y) * static_cast<size_t>(width);
        if (std::memcmp(a, b, row_bytes) == 0) continue;
        // The row is known to differ, so both scans stop at a differing pixel without a bounds
        // check.
        int left = 0, right = width;
        while (a[left] == b[left]) ++left;
        while (a[right - 1] == b[right - 1]) --right;
        box.left = std::min(box.left, static_cast<LONG>(left));
        box.right = std::max(box.right, static_cast<LONG>(right));
        box.top = std::min(box.top, static_cast<LONG>(y));
        box.bottom = y + 1;
    }
    return box.bottom > box.top ? box : RECT{0, 0, 0, 0};
}

}  // namespace

bool MemoryCanvas::Update(HWND hwnd, const RECT& area, const BufferedDrawing& draw) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!hwnd || !Fit(width, height)) return false;
    draw(dc_, area);
    const QImage* image = BitmapImage(picture_);
    if (!image) return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto* bits = reinterpret_cast<const uint32_t*>(image->constBits());
    // Only rows without padding can be compared and kept as one run of pixels.
    const bool packed = image->bytesPerLine() == width * 4;
    // Only the pixels that changed go to the window; all of them when what
    // it shows is not known.
    RECT changed{0, 0, width, height};
    if (packed && shown_.size() == pixels) {
        changed = ChangedBox(bits, shown_.data(), width, height);
        if (changed.bottom == changed.top) return false;
    }
    HDC target = GetDC(hwnd);
    if (!target) return false;
    const int x = area.left + changed.left, y = area.top + changed.top;
    const int w = changed.right - changed.left, h = changed.bottom - changed.top;
    IntersectClipRect(target, x, y, x + w, y + h);  // the window shows only this again
    BitBlt(target, x, y, w, h, dc_, changed.left, changed.top, SRCCOPY);
    ReleaseDC(hwnd, target);
    if (!packed) {
        shown_.clear();
    } else if (shown_.size() != pixels) {
        shown_.assign(bits, bits + pixels);
    } else {
        for (int row = changed.top; row < changed.bottom; ++row) {
            // Outside the box shown_ already equals the new frame, so copying the box brings it up
            // to date.
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(changed.left);
            std::memcpy(shown_.data() + at, bits + at, static_cast<size_t>(w) * 4);
        }
    }
    return true;
}

void DrawBuffered(HDC target, const RECT& area, const BufferedDrawing& draw) {
    MemoryCanvas canvas;
    canvas.Draw(target, area, draw);
}

void PaintBuffered(HWND hwnd, const BufferedDrawing& draw, MemoryCanvas* canvas) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    if (canvas)
        canvas->Draw(hdc, client, draw);
    else
        DrawBuffered(hdc, client, draw);
    EndPaint(hwnd, &ps);
}

}  // namespace platform
