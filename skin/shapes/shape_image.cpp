#include "skin/shapes/shape_image.h"

namespace Skin {

using namespace platform;

namespace {
constexpr int kMainWindow = 30;
constexpr int kDragAreaId = 60;
}  // namespace

bool ShapeImage::IsDragArea() { return id_ == kDragAreaId && Kind() == kMainWindow; }

void ShapeImage::SetState(int state) {
    state_ = state;
    Invalidate();
}

BOOL ShapeImage::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_CREATE: {
        HRGN region = nullptr;
        if (ISkinScheme* scheme = Scheme(); scheme && scheme->CreatePartRegion(Kind(), id_, 0, 0, &region))
            SetRegion(region, TRUE);
        return TRUE;
    }
    case WM_PAINT:
        if (ISkinScheme* scheme = Scheme()) {
            RECT client{0, 0, Width(), Height()};
            scheme->DrawPartTransparent(reinterpret_cast<HDC>(wparam), Kind(), id_, state_, &client);
        }
        return TRUE;
    case WM_MOUSEMOVE:
        if (IsEnabled() && state_ != Base() + 2) SetState(Base() + 2);
        return TRUE;
    case WM_LBUTTONDOWN:
        if (IsEnabled()) {
            pressed_ = true;
            SetState(Base() + 3);
        }
        return TRUE;
    case WM_LBUTTONUP:
        if (IsEnabled()) {
            const bool click = pressed_;
            pressed_ = false;
            SetState(Base() + 1);
            if (click && container_)
                container_->SendMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id_)),
                                        reinterpret_cast<LPARAM>(this));
        }
        return TRUE;
    case WM_MOUSELEAVE:
        pressed_ = false;
        if (IsEnabled()) SetState(Base() + 1);
        return TRUE;
    default:
        return FALSE;
    }
}

void ShapeImageEx::Advance(bool on) {
    const int step = on ? 4 : 1;
    base_ = on ? 4 : 0;
    state_ = state_ <= 4 ? state_ + step : state_ + step - 5;
    Invalidate();
}

}  // namespace Skin
