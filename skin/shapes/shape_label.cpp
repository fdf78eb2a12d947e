#include "skin/shapes/shape_label.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"

namespace Skin {

using namespace platform;

namespace {
constexpr UINT kLabelFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
}

void ShapeLabel::SetText(const wchar_t* text) {
    texts_[0] = text ? text : L"";
    index_ = 0;
    count_ = text ? 1 : 0;
    if (rotating_) {
        KillTimer(kRotationTimer);
        rotating_ = false;
    }
    Invalidate();
}

void ShapeLabel::SetTexts(const wchar_t* const* texts, int count, UINT interval_ms) {
    count_ = std::clamp(count, 0, kSlots);
    index_ = 0;
    // Slots past the count are emptied: a text of the last call never
    // turns up among this call's.
    for (int i = 0; i < kSlots; ++i) texts_[i] = i < count_ && texts && texts[i] ? texts[i] : L"";
    interval_ = interval_ms;
    if (count_ > 1 && !rotating_) rotating_ = SetTimer(kRotationTimer, interval_) != 0;
    Invalidate();
}

void ShapeLabel::SetFixedColor(COLORREF color) {
    fixed_color_ = color;
    Invalidate();
}

BOOL ShapeLabel::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_PAINT: {
        const std::wstring& text = texts_[index_];
        if (text.empty()) return TRUE;
        HDC hdc = reinterpret_cast<HDC>(wparam);
        HGDIOBJ old_font = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
        const int old_mode = SetBkMode(hdc, TRANSPARENT);
        const COLORREF old_color = GetTextColor(hdc);
        COLORREF color = fixed_color_;
        if (color == CLR_INVALID) {
            color = old_color;
            if (ISkinScheme* scheme = Scheme()) scheme->GetColor(Kind(), id_, 0, kTextColorProp, &color);
        }
        SetTextColor(hdc, color);
        RECT client{0, 0, Width(), Height()};
        DrawTextW(hdc, text.c_str(), -1, &client, kLabelFormat);
        SetTextColor(hdc, old_color);
        SetBkMode(hdc, old_mode);
        SelectObject(hdc, old_font);
        return TRUE;
    }
    case WM_TIMER:
        if (wparam != kRotationTimer) return FALSE;
        // The next text that is not empty: a blank turn would look like a fault.
        for (int step = 1; step <= kSlots; ++step) {
            const int next = (index_ + step) % kSlots;
            if (!texts_[next].empty()) {
                index_ = next;
                break;
            }
        }
        Invalidate();
        return TRUE;
    case WM_DESTROY:
        if (rotating_) KillTimer(kRotationTimer);
        rotating_ = false;
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace Skin
