// What buttons and images share: faces for normal, hot and pressed (counted
// from a base), a click reported as WM_COMMAND only when the press began on
// the shape, and the region taken from one of their areas.
#pragma once

#include "skin/shape.h"

namespace Skin {

class ClickableShape : public Shape {
public:
    // The face base + a FaceState.
    int state() const { return state_; }

protected:
    // A disabled button still returns to its normal face when left; a
    // disabled image keeps whatever face it had.
    explicit ClickableShape(bool leave_when_disabled) : leave_when_disabled_(leave_when_disabled) {}
    virtual int FaceBase() const { return 0; }
    void SetState(int state);
    // Mouse moves, presses, releases and leaving; false for other messages.
    bool HandleClickMessage(platform::UINT msg);
    // The region of the area (owner, part, 0), when the theme has it.
    void TakeRegion(int owner, int part);

    int state_ = kFaceNormal;

private:
    bool leave_when_disabled_;
    // The press began on this shape: only then does a release click it.
    bool pressed_ = false;
};

}  // namespace Skin
