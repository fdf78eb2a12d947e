// CInfoButton: a push button of the lyrics page that shows a colour: a small
// square of the colour beside its caption. A click lets the user choose
// another colour; a new one is kept and the parent hears of it as WM_NOTIFY.
#pragma once

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/window/window_impl.h"

namespace orvo::ui {

inline constexpr wchar_t kInfoButtonClass[] = L"orvo.InfoButton";

// WM_NOTIFY code of a new colour.
inline constexpr platform::UINT IBN_COLORCHANGE = static_cast<platform::UINT>(-100);

struct NMINFOBUTTON {
    platform::NMHDR hdr;
    platform::COLORREF color = 0;
};

class CInfoButton : public platform::WindowImpl {
public:
    static constexpr platform::COLORREF kNoColor = static_cast<platform::COLORREF>(-1);
    // Where the colour square sits and how big it is.
    static constexpr int kSquareLeft = 4;
    static constexpr int kSquareTop = 3;
    static constexpr int kSquareSize = 15;

    CInfoButton() = default;
    ~CInfoButton() override;

    // A visible WS_CHILD button of parent at rect with the control id and caption.
    platform::HWND CreateButton(platform::HWND parent, const platform::RECT& rect, int control_id,
                                const wchar_t* caption);

    // The first colour set takes the button's text over as the caption
    // (the button's own text is then cleared).
    void SetColor(platform::COLORREF color);
    platform::COLORREF color() const { return color_; }
    const std::wstring& caption() const { return caption_; }

    // The user chose `chosen` (null: cancelled). A colour other than the
    // present one is kept, shown and reported to the parent; true then.
    bool Choose(const platform::COLORREF* chosen);

    void Draw(platform::HDC hdc, const platform::RECT& rect) const;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    void Paint();
    void OnButtonUp(int x, int y);
    void DrawFace(platform::HDC hdc, const platform::RECT& rect) const;

    platform::COLORREF color_ = kNoColor;
    std::wstring caption_;
    bool pressed_ = false;
};

}  // namespace orvo::ui
