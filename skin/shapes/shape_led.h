// A digital display: up to six characters, each drawn from the area whose
// state is the character's code (the width of "0" is the pitch).
#pragma once

#include <string>

#include "skin/shape.h"

namespace Skin {

class ShapeLed : public Shape {
public:
    static constexpr size_t kMaxCharacters = 6;
    // null clears.
    void SetText(const wchar_t* text);
    const std::string& text() const { return text_; }

    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    std::string text_ = "00:00";
};

}  // namespace Skin
