/*
 * Draws the splitter with the skin's picture and turns mouse messages into a drag that moves an
 * inverted frame while the bar itself stays put. A press takes the container's capture, horizontal
 * moves shift the frame, and a release or a lost capture erases it. During a drag frame_dx_ must
 * name the place where the frame was last drawn, since inverting that same place again is what
 * removes it.
 */
#include "ui/medialist/shape_splitter.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/message_queue.h"
#include "skin/skin_scheme.h"

namespace orvo::ui {

using namespace platform;

namespace {

constexpr int kFrameWidth = 2;

// An 8 by 8 pattern of alternating bits: every other pixel inverted.
HBRUSH MakeHalftoneBrush() {
    // Monochrome rows are padded to 16 bits.
    const uint16_t rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    if (!pattern) return nullptr;
    HBRUSH brush = CreatePatternBrush(pattern);
    // The brush holds its own copy of the pattern, so the bitmap can go at once.
    DeleteObject(pattern);
    return brush;
}

}  // namespace

ShapeSplitter::~ShapeSplitter() {
    if (halftone_) DeleteObject(halftone_);
}

// Each call toggles the frame at dx, so calls must come in pairs with the same dx. The brush is
// made on first use and kept; if it or the DC can't be had, nothing is drawn and the drag goes on
// without a frame.
void ShapeSplitter::InvertFrame(int dx) {
    if (!container_) return;
    HWND window = container_->GetHwnd();
    if (!halftone_) halftone_ = MakeHalftoneBrush();
    HDC dc = GetDC(window);
    if (!dc || !halftone_) {
        if (dc) ReleaseDC(window, dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, halftone_);
    const int left = rect_.left + dx, top = rect_.top, w = Width(), h = Height();
    // The four strips must not overlap, because a pixel inverted twice is back as it was. Halving
    // keeps opposite strips apart: a splitter 3 wide gets sides of 1, and one 100 high gets sides
    // of 96 between bands of 2.
    const int side = std::min(kFrameWidth, w / 2);
    const int band = std::min(kFrameWidth, h / 2);
    PatBlt(dc, left, top, w, band, PATINVERT);
    PatBlt(dc, left, top + h - band, w, band, PATINVERT);
    PatBlt(dc, left, top + band, side, h - 2 * band, PATINVERT);
    PatBlt(dc, left + w - side, top + band, side, h - 2 * band, PATINVERT);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
}

void ShapeSplitter::EndDrag() {
    if (!dragging_) return;
    dragging_ = false;
    InvertFrame(frame_dx_);  // the second inversion erases it
    frame_dx_ = 0;
}

BOOL ShapeSplitter::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result, DWORD) {
    result = 0;
    const int client_x = GET_X_LPARAM(lparam) + rect_.left;
    switch (msg) {
    case WM_PAINT:
        if (Skin::ISkinScheme* scheme = Scheme()) {
            RECT area;
            if (scheme->GetPartRect(Kind(), id_, 0, &area))
                scheme->DrawPartStretch(reinterpret_cast<HDC>(wparam), Kind(), id_, 0, 0, 0, Width(), Height(), 0, 0,
                                        area.right - area.left, area.bottom - area.top, SRCCOPY);
        }
        return TRUE;
    case WM_LBUTTONDOWN:
        if (!container_) return TRUE;
        container_->SetCapture(this);
        dragging_ = true;
        press_x_ = client_x;
        frame_dx_ = 0;
        InvertFrame(0);
        return TRUE;
    case WM_MOUSEMOVE:
        hot_ = true;
        if (dragging_) {
            const int dx = client_x - press_x_;
            if (dx != frame_dx_) {
                InvertFrame(frame_dx_);
                frame_dx_ = dx;
                InvertFrame(frame_dx_);
            }
        }
        return TRUE;
    case WM_LBUTTONUP: {
        if (!dragging_) return TRUE;
        // The frame is erased before the window is told, as its handler may move rect_ and the
        // second inversion would then miss the first. With dragging_ already false, a capture
        // change caused by the release finds nothing to end.
        EndDrag();
        if (container_) {
            container_->ReleaseCapture(this);
            platform::SendMessage(container_->GetHwnd(), WM_SPLITTER_MOVED, static_cast<WPARAM>(id_),
                                  static_cast<LPARAM>(std::max(client_x, 0)));
        }
        return TRUE;
    }
    case WM_CAPTURECHANGED:
        // The capture went elsewhere (a menu opened): the drag ends where it began.
        EndDrag();
        return TRUE;
    case WM_MOUSELEAVE:
        hot_ = false;
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace orvo::ui
