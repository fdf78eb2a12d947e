// An image with its own faces (the frame's areas of its id) that clicks like
// a button; ShapeImageEx has a second set of faces switched by Advance.
#pragma once

#include "skin/shapes/clickable_shape.h"

namespace Skin {

class ShapeImage : public ClickableShape {
public:
    ShapeImage() : ClickableShape(false) {}
    // The main window's image 60 is where the window is dragged by.
    bool IsDragArea() override;
    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

};

class ShapeImageEx : public ShapeImage {
public:
    // on: faces 5..7 instead of 1..3; callers only call it to switch.
    void Advance(bool on);
    bool advanced() const { return base_ == 4; }

protected:
    int FaceBase() const override { return base_; }

private:
    int base_ = 0;
};

}  // namespace Skin
