// An image with its own faces (the frame's areas of its id) that clicks like
// a button; ShapeImageEx has a second set of faces switched by Advance.
#pragma once

#include "skin/shape.h"

namespace Skin {

class ShapeImage : public Shape {
public:
    // States: 1 normal, 2 hot, 3 pressed.
    int state() const { return state_; }
    // The main window's image 60 is where the window is dragged by.
    bool IsDragArea() override;
    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

protected:
    // Face offset: ShapeImageEx adds 4 while its alternate faces are on.
    virtual int Base() const { return 0; }
    void SetState(int state);

    int state_ = 1;
    bool pressed_ = false;
};

class ShapeImageEx : public ShapeImage {
public:
    // on: faces 5..7 instead of 1..3; callers only call it to switch.
    void Advance(bool on);
    bool advanced() const { return base_ == 4; }

protected:
    int Base() const override { return base_; }

private:
    int base_ = 0;
};

}  // namespace Skin
