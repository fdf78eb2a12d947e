#include "skin/shapes/shape_button.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"

namespace Skin {

using namespace platform;

namespace {
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS;
}

BOOL ShapeButton::Create(const wchar_t* class_name, HWND parent, const RECT* rect, const wchar_t* text, DWORD style,
                         DWORD ex_style, int id, int acckey, const wchar_t* tip) {
    text_ = text ? text : L"";
    return Shape::Create(class_name, parent, rect, text, style, ex_style, id, acckey, tip);
}

void ShapeButton::SetText(const wchar_t* text) {
    text_ = text ? text : L"";
    Invalidate();
}

void ShapeButton::SetLatched(bool latched) {
    if (latched_ == latched) return;
    latched_ = latched;
    Invalidate();
}

BOOL ShapeButton::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_CREATE:
        TakeRegion(kButtonClass, 0);
        return TRUE;
    case WM_PAINT: {
        ISkinScheme* scheme = Scheme();
        if (!scheme) return TRUE;
        HDC hdc = reinterpret_cast<HDC>(wparam);
        RECT client{0, 0, Width(), Height()};
        const int face = latched_ ? kFacePressed : state_;
        scheme->DrawPartTransparent(hdc, kButtonClass, 0, face, &client);
        if (!text_.empty()) {
            HGDIOBJ old_font = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
            const int old_mode = SetBkMode(hdc, TRANSPARENT);
            const COLORREF old_color = GetTextColor(hdc);
            COLORREF color = old_color;
            if (scheme->GetColor(kButtonClass, 0, face, kTextColorProp, &color)) SetTextColor(hdc, color);
            DrawTextW(hdc, text_.c_str(), -1, &client, kCaptionFormat);
            SetTextColor(hdc, old_color);
            SetBkMode(hdc, old_mode);
            SelectObject(hdc, old_font);
        }
        return TRUE;
    }
    default:
        return HandleClickMessage(msg) ? TRUE : FALSE;
    }
}

}  // namespace Skin
