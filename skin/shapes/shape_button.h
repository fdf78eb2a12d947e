// A push button drawn from the shared button faces (class 9), with a caption;
// a click reports WM_COMMAND with its id to the frame.
#pragma once

#include <string>

#include "skin/shape.h"

namespace Skin {

class ShapeButton : public Shape {
public:
    // States: 1 normal, 2 hot, 3 pressed.
    int state() const { return state_; }
    const std::wstring& text() const { return text_; }
    void SetText(const wchar_t* text);

    platform::BOOL Create(const wchar_t* class_name, platform::HWND parent, const platform::RECT* rect,
                          const wchar_t* text, platform::DWORD style, platform::DWORD ex_style, int id, int acckey,
                          const wchar_t* tip) override;
    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    void SetState(int state);

    int state_ = 1;
    std::wstring text_;
    // The press began on this button: only then does a release click it.
    bool pressed_ = false;
};

}  // namespace Skin
