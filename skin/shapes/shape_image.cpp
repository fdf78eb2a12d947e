#include "skin/shapes/shape_image.h"

namespace Skin {

using namespace platform;

namespace {
constexpr int kMainWindow = 30;
constexpr int kDragAreaId = 60;
}  // namespace

bool ShapeImage::IsDragArea() { return id_ == kDragAreaId && Kind() == kMainWindow; }

BOOL ShapeImage::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_CREATE:
        TakeRegion(Kind(), id_);
        return TRUE;
    case WM_PAINT:
        if (ISkinScheme* scheme = Scheme()) {
            RECT client{0, 0, Width(), Height()};
            scheme->DrawPartTransparent(reinterpret_cast<HDC>(wparam), Kind(), id_, state_, &client);
        }
        return TRUE;
    default:
        return HandleClickMessage(msg) ? TRUE : FALSE;
    }
}

void ShapeImageEx::Advance(bool on) {
    const int step = on ? 4 : 1;
    base_ = on ? 4 : 0;
    state_ = state_ <= 4 ? state_ + step : state_ + step - 5;
    Invalidate();
}

}  // namespace Skin
