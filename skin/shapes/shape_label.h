// One line of text in the theme's colour, or up to three texts shown in turn.
#pragma once

#include <string>

#include "skin/shape.h"

namespace Skin {

class ShapeLabel : public Shape {
public:
    static constexpr int kSlots = 3;
    static constexpr platform::UINT_PTR kRotationTimer = 2;

    // One text (null clears); stops a rotation.
    void SetText(const wchar_t* text);
    // Up to kSlots texts (more are ignored); with more than one they rotate
    // every interval_ms, passing over empty ones. A rotation already running
    // keeps running.
    void SetTexts(const wchar_t* const* texts, int count, platform::UINT interval_ms);
    // CLR_INVALID: the theme's colour.
    void SetFixedColor(platform::COLORREF color);
    const std::wstring& current_text() const { return texts_[index_]; }
    int index() const { return index_; }
    int count() const { return count_; }
    bool rotating() const { return rotating_; }

    platform::BOOL ProcessWindowMessage(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wparam,
                                        platform::LPARAM lparam, platform::LRESULT& result,
                                        platform::DWORD map_id = 0) override;

private:
    platform::COLORREF fixed_color_ = platform::CLR_INVALID;
    std::wstring texts_[kSlots];
    int count_ = 0;
    int index_ = 0;
    platform::UINT interval_ = 0;
    bool rotating_ = false;
};

}  // namespace Skin
