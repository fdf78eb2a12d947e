#include "platform/gdi/buffered_draw.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"

namespace platform {

MemoryCanvas::~MemoryCanvas() { Free(); }

void MemoryCanvas::Free() {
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
    return true;
}

void MemoryCanvas::Draw(HDC target, const RECT& area, const BufferedDrawing& draw) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!target || !Fit(width, height)) return;
    draw(dc_, area);
    BitBlt(target, area.left, area.top, width, height, dc_, 0, 0, SRCCOPY);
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
