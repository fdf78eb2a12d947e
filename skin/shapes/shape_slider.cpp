#include "skin/shapes/shape_slider.h"

#include <algorithm>
#include <cstdint>

#include "platform/window/input.h"

namespace Skin {

using namespace platform;

namespace {
// A track of exactly this source rectangle has its thumb alpha-blended.
constexpr RECT kBlendedTrack{174, 744, 430, 749};
constexpr BYTE kThumbAlpha = 196;

int AreaWidth(const RECT& r) { return r.right - r.left; }
int AreaHeight(const RECT& r) { return r.bottom - r.top; }
}  // namespace

int ShapeSlider::ThumbOffset() const {
    if (max_ == min_) return 0;
    const int64_t length = horizontal() ? Width() - 1 : Height();
    return static_cast<int>((length - 2 * half_thumb()) * (static_cast<int64_t>(pos_) - min_) /
                            (static_cast<int64_t>(max_) - min_));
}

int ShapeSlider::PosAt(int c) const {
    const int length = horizontal() ? Width() : Height();
    const int half = half_thumb();
    if (c < 0 || c < half) return min_;
    if (c > length - half) return max_;
    // A thumb as long as the slider leaves no track to measure along.
    const int64_t track = length - 2 * half;
    if (track <= 0) return min_;
    return static_cast<int>(min_ + (static_cast<int64_t>(max_) - min_) * (c - half) / track);
}

void ShapeSlider::SetPos(int pos) {
    if (pos == pos_) return;
    pos_ = pos;
    if (!dragging()) Invalidate();
}

void ShapeSlider::SetState(int state) {
    state_ = state;
    Invalidate();
}

bool ShapeSlider::OnThumb(int c) const {
    const int offset = ThumbOffset();
    return c > offset && c < offset + 2 * half_thumb();
}

int ShapeSlider::Along(LPARAM lparam) const { return horizontal() ? GET_X_LPARAM(lparam) : GET_Y_LPARAM(lparam); }

void ShapeSlider::Report(WPARAM code) {
    if (!container_) return;
    // The position travels as a signed 16-bit word.
    const WPARAM wparam = static_cast<WPARAM>(static_cast<uint16_t>(pos_)) << 16 | code;
    container_->SendMessage(horizontal() ? WM_HSCROLL : WM_VSCROLL, wparam, id_);
}

void ShapeSlider::Release(int c) {
    if (!IsEnabled() || !(flags_ & (kDragging | kTrackClicked))) return;
    state_ = kFaceHot;
    if (flags_ & kDragging) {
        // Ended before the capture goes: releasing it raises WM_CAPTURECHANGED,
        // which must not end the drag a second time.
        flags_ &= ~kDragging;
        if (container_) container_->ReleaseCapture(this);
    } else {
        flags_ &= ~kTrackClicked;
    }
    pos_ = PosAt(c);
    Invalidate();
    Report(SB_ENDSCROLL);
}

void ShapeSlider::Paint(HDC hdc) {
    ISkinScheme* scheme = Scheme();
    if (!scheme) return;
    const int kind = Kind();
    RECT thumb;
    if (!scheme->GetPartRect(kind, id_, state_, &thumb)) return;
    const int offset = IsEnabled() ? ThumbOffset() : 0;
    const int thumb_w = AreaWidth(thumb), thumb_h = AreaHeight(thumb);
    RECT track;
    if (scheme->GetPartRect(kind, id_, 5, &track)) {
        if (horizontal())
            scheme->DrawPartTransparentGrid(hdc, kind, id_, 5, 0, (Height() - AreaHeight(track)) / 2, 0, 0);
        if (track == kBlendedTrack) {
            const RECT dst{offset, 0, offset + thumb_w, thumb_h};
            scheme->AlphaFill(hdc, &dst, &thumb, kThumbAlpha);
            return;
        }
    }
    RECT fill;
    if (scheme->GetPartRect(kind, id_, 0, &fill)) {
        if (horizontal()) {
            if (offset > 0)
                scheme->DrawPartGrid(hdc, kind, id_, 0, 0, (thumb_h - AreaHeight(fill)) / 2, offset, 0, SRCCOPY);
        } else if (offset > 0) {
            scheme->DrawPartGrid(hdc, kind, id_, 0, (thumb_w - AreaWidth(fill)) / 2, 0, 0, offset, SRCCOPY);
        }
    }
    if (horizontal())
        scheme->DrawPartTransparentGrid(hdc, kind, id_, state_, offset, 0, 0, 0);
    else
        scheme->DrawPartTransparentGrid(hdc, kind, id_, state_, 0, offset, 0, 0);
}

BOOL ShapeSlider::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_CREATE: {
        if (Width() < Height()) flags_ &= ~kHorizontal;
        RECT thumb;
        if (ISkinScheme* scheme = Scheme(); scheme && scheme->GetPartRect(Kind(), id_, 1, &thumb)) {
            const int half = (horizontal() ? AreaWidth(thumb) : AreaHeight(thumb)) / 2;
            flags_ = (flags_ & ~kHalfMask) | static_cast<DWORD>(std::min(half, 255));
        }
        return TRUE;
    }
    case WM_PAINT:
        Paint(reinterpret_cast<HDC>(wparam));
        return TRUE;
    case WM_MOUSEMOVE: {
        if (!IsEnabled()) return TRUE;
        const int c = Along(lparam);
        if (dragging()) {
            const int pos = PosAt(c);
            if (pos != pos_) {
                pos_ = pos;
                Invalidate();
                Report(SB_THUMBTRACK);
            }
            SetCursor(LoadCursor(nullptr, IDC_HAND));
        } else if (OnThumb(c)) {
            if (state_ != kFaceHot) SetState(kFaceHot);
            SetCursor(LoadCursor(nullptr, IDC_HAND));
        } else if (state_ == kFaceHot) {
            SetState(kFaceNormal);
        }
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        if (!IsEnabled()) return TRUE;
        const int c = Along(lparam);
        if (OnThumb(c)) {
            if (container_) container_->SetCapture(this);
            flags_ |= kDragging;
        } else {
            const int pos = PosAt(c);
            if (pos == pos_) return TRUE;
            flags_ |= kTrackClicked;
            pos_ = pos;
        }
        SetState(kFacePressed);
        return TRUE;
    }
    case WM_LBUTTONUP:
        Release(Along(lparam));
        return TRUE;
    case WM_CAPTURECHANGED: {
        POINT p;
        GetCursorPos(&p);
        ScreenToShape(&p);
        Release(horizontal() ? static_cast<int>(p.x) : static_cast<int>(p.y));
        return TRUE;
    }
    case WM_MOUSELEAVE:
        if (IsEnabled() && state_ != kFaceNormal) SetState(kFaceNormal);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace Skin
