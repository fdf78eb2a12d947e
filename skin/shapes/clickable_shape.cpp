#include "skin/shapes/clickable_shape.h"

namespace Skin {

using namespace platform;

void ClickableShape::SetState(int state) {
    state_ = state;
    Invalidate();
}

void ClickableShape::TakeRegion(int owner, int part) {
    HRGN region = nullptr;
    if (ISkinScheme* scheme = Scheme(); scheme && scheme->CreatePartRegion(owner, part, 0, 0, &region))
        SetRegion(region, TRUE);
}

bool ClickableShape::HandleClickMessage(UINT msg) {
    switch (msg) {
    case WM_MOUSEMOVE:
        if (IsEnabled() && state_ != FaceBase() + kFaceHot) SetState(FaceBase() + kFaceHot);
        return true;
    case WM_LBUTTONDOWN:
        if (IsEnabled()) {
            pressed_ = true;
            SetState(FaceBase() + kFacePressed);
        }
        return true;
    case WM_LBUTTONUP:
        if (IsEnabled()) {
            const bool click = pressed_;
            pressed_ = false;
            SetState(FaceBase() + kFaceNormal);
            if (click && container_)
                container_->SendMessage(WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id_)),
                                        reinterpret_cast<LPARAM>(this));
        }
        return true;
    case WM_MOUSELEAVE:
        // Leaving cancels a press: a release elsewhere clicks nothing.
        pressed_ = false;
        if (IsEnabled() || leave_when_disabled_) SetState(FaceBase() + kFaceNormal);
        return true;
    default:
        return false;
    }
}

}  // namespace Skin
