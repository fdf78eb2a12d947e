/*
 * Paints a control off screen between BeginPaint and EndPaint, handing the caller's draw function
 * a memory context in place of the window's.
 */
#include "app/options/buffered_paint.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"

using namespace platform;

namespace orvo::app {

void PaintBuffered(HWND hwnd, const std::function<void(HDC, const RECT&)>& draw) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    HDC memory = CreateCompatibleDC(hdc);
    HBITMAP picture = CreateCompatibleBitmap(hdc, w, h);
    // If either object could not be made, draw is not called, but the cleanup and EndPaint below
    // still run.
    if (memory && picture) {
        HGDIOBJ old = SelectObject(memory, picture);
        draw(memory, client);
        BitBlt(hdc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
        // Takes the picture out of the context first, since a bitmap still selected cannot be
        // deleted.
        SelectObject(memory, old);
    }
    if (picture) DeleteObject(picture);
    if (memory) DeleteDC(memory);
    EndPaint(hwnd, &ps);
}

}  // namespace orvo::app
