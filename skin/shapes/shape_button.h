// A push button drawn from the shared button faces (class 9), with a caption;
// a click reports WM_COMMAND with its id to the frame.
#pragma once

#include <string>

#include "skin/shapes/clickable_shape.h"

namespace Skin {

class ShapeButton : public ClickableShape {
public:
    ShapeButton() : ClickableShape(true) {}
    const std::wstring& text() const { return text_; }
    void SetText(const wchar_t* text);
    // A latched button shows its pressed face whatever the mouse does: a
    // switch that is on.
    void SetLatched(bool latched);
    bool latched() const { return latched_; }

    platform::BOOL Create(const wchar_t* class_name, platform::HWND parent, const platform::RECT* rect,
                          const wchar_t* text, platform::DWORD style, platform::DWORD ex_style, int id, int acckey,
                          const wchar_t* tip) override;
    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    std::wstring text_;
    bool latched_ = false;
};

}  // namespace Skin
