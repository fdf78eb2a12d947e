// A slider: a thumb dragged or a track clicked, reported to the frame as
// WM_HSCROLL or WM_VSCROLL (position << 16 | SB_THUMBTRACK while dragging,
// SB_ENDSCROLL once at the release; lParam the id).
#pragma once

#include "skin/shape.h"

namespace Skin {

class ShapeSlider : public Shape {
public:
    // Stored; redrawn unless a drag is going on (the drag decides what shows).
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    void SetRange(int min, int max) {
        min_ = min;
        max_ = max;
    }
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }
    // Kept for the frame; the slider does not read it.
    void SetStep(int step) { step_ = step; }
    int GetStep() const { return step_; }
    // A FaceState.
    int state() const { return state_; }
    bool horizontal() const { return (flags_ & kHorizontal) != 0; }
    bool dragging() const { return (flags_ & kDragging) != 0; }
    int half_thumb() const { return static_cast<int>(flags_ & kHalfMask); }

    // Where the thumb starts along the slider, and the position a coordinate
    // along it stands for.
    int ThumbOffset() const;
    int PosAt(int c) const;

    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    static constexpr platform::DWORD kHalfMask = 0xFF;
    static constexpr platform::DWORD kDragging = 0x100;
    static constexpr platform::DWORD kHorizontal = 0x200;
    static constexpr platform::DWORD kCreated = 0x400;
    static constexpr platform::DWORD kTrackClicked = 0x800;

    void Paint(platform::HDC hdc);
    void SetState(int state);
    bool OnThumb(int c) const;
    void Report(platform::WPARAM code);
    void Release(int c);
    int Along(platform::LPARAM lparam) const;

    int state_ = kFaceNormal;
    int min_ = 0;
    int max_ = 1000;
    int pos_ = 24;
    int step_ = 10;
    // Separate from the enabled/visible flags of the base.
    platform::DWORD flags_ = kHorizontal | kCreated;
};

}  // namespace Skin
