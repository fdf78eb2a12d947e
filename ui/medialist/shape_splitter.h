// The bar between the library tree and the song list. Dragging it shows an
// inverted frame where it would go; releasing it tells the window the new
// left edge (WM_SPLITTER_MOVED, wParam the shape's id, lParam x in client
// coordinates, never below 0). A click on it is no command.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"
#include "skin/shape.h"

namespace orvo::ui {

constexpr platform::UINT WM_SPLITTER_MOVED = platform::WM_USER + 10;

class ShapeSplitter : public Skin::Shape {
public:
    ~ShapeSplitter() override;

    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;
    bool IsClickable() override { return false; }

    bool dragging() const { return dragging_; }
    bool hot() const { return hot_; }

private:
    // Inverts the 2-pixel frame of the splitter's rectangle moved by dx.
    void InvertFrame(int dx);
    void EndDrag();

    bool dragging_ = false;
    bool hot_ = false;
    int press_x_ = 0;   // client x of the press
    int frame_dx_ = 0;  // where the frame is drawn, relative to the splitter
    platform::HBRUSH halftone_ = nullptr;
};

}  // namespace orvo::ui
