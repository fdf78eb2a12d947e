#include "platform/gdi/buffered_draw.h"

#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/qt_bridge.h"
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

bool MemoryCanvas::Update(HWND hwnd, const RECT& area, const BufferedDrawing& draw) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (!hwnd || !Fit(width, height)) return false;
    draw(dc_, area);
    const QImage* image = BitmapImage(picture_);
    if (!image) return false;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto* bits = reinterpret_cast<const uint32_t*>(image->constBits());
    if (image->bytesPerLine() == width * 4 && shown_.size() == pixels &&
        std::memcmp(shown_.data(), bits, pixels * 4) == 0)
        return false;
    HDC target = GetDC(hwnd);
    if (!target) return false;
    BitBlt(target, area.left, area.top, width, height, dc_, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, target);
    if (image->bytesPerLine() == width * 4) shown_.assign(bits, bits + pixels);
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
