#include "skin/shapes/shape_tab.h"

#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"

namespace Skin {

using namespace platform;

namespace {
constexpr UINT kTabFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
}

int ShapeTab::InsertItem(int index, const wchar_t* text, int32_t value) {
    const int count = GetItemCount();
    const int at = index < 0 || index > count ? count : index;
    items_.insert(items_.begin() + at, {text ? text : L"", value});
    Invalidate();
    return at;
}

bool ShapeTab::RemoveItem(int index) {
    if (index < 0 || index >= GetItemCount()) return false;
    items_.erase(items_.begin() + index);
    Invalidate();
    return true;
}

int ShapeTab::TabWidth() const {
    // No items share nothing out.
    if (items_.empty()) return 0;
    return std::clamp(Width() / GetItemCount(), 100, 250);
}

int ShapeTab::IndexAt(int x) const {
    if (items_.empty() || !Scheme()) return -1;
    return x / TabWidth();
}

void ShapeTab::Paint(HDC hdc) {
    RECT client{0, 0, Width(), Height()};
    HBRUSH brush = CreateSolidBrush(background_);
    FillRect(hdc, &client, brush);
    DeleteObject(brush);
    ISkinScheme* scheme = Scheme();
    if (items_.empty() || !scheme) return;
    RECT face;
    const int tab_height = scheme->GetPartRect(kTabClass, 0, 0, &face) ? face.bottom - face.top : 0;
    const int width = TabWidth();
    HGDIOBJ old_font = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF old_color = GetTextColor(hdc);
    for (int i = 0; i < GetItemCount(); ++i) {
        const int x = i * width;
        const int state = i == hot_ ? 2 : i == selected_ ? 3 : 1;
        scheme->DrawPartTransparentGrid(hdc, kTabClass, 0, state, x, 0, width, 0);
        const auto& [text, value] = items_[static_cast<size_t>(i)];
        if (text.empty()) continue;
        RECT r{x + (icon_space_ && value != -1 ? 28 : 6), 0, x + width - 6, tab_height};
        COLORREF color = old_color;
        scheme->GetColor(kTabClass, 0, state, kTextColorProp, &color);
        SetTextColor(hdc, color);
        DrawTextW(hdc, text.c_str(), -1, &r, kTabFormat);
    }
    SetTextColor(hdc, old_color);
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

BOOL ShapeTab::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result, DWORD) {
    result = 0;
    switch (msg) {
    case WM_PAINT:
        Paint(reinterpret_cast<HDC>(wparam));
        return TRUE;
    case WM_MOUSEMOVE: {
        const int hot = IndexAt(GET_X_LPARAM(lparam));
        if (hot != hot_) {
            hot_ = hot;
            Invalidate();
        }
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        if (!IsEnabled()) return TRUE;
        const int index = IndexAt(GET_X_LPARAM(lparam));
        // Right of the last tab there is nothing to select.
        if (index < 0 || index >= GetItemCount() || index == selected_) return TRUE;
        selected_ = index;
        Invalidate();
        if (container_) {
            NMHDR nm{nullptr, static_cast<UINT_PTR>(id_), TCN_SELCHANGE};
            container_->SendMessage(WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&nm));
        }
        return TRUE;
    }
    case WM_MOUSELEAVE:
        if (IsEnabled() && hot_ != -1) {
            hot_ = -1;
            Invalidate();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace Skin
