/*
 * Keeps the page names and the chosen row, paints them through a buffer and reports a changed
 * choice to the parent. A click is turned into a row number and goes through SetSelection, the
 * same path a caller in code uses, so both repaint and notify alike. Painting reads items_ and
 * selection_ afresh, so a change to either needs no more than an invalidation.
 */
#include "ui/options/big_listbox.h"

#include "platform/gdi/buffered_draw.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"
#include "platform/window/window_pos.h"

using namespace platform;

namespace orvo::ui {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);

}  // namespace

CBigListbox::~CBigListbox() { DestroyWindow(); }

HWND CBigListbox::CreateList(HWND parent, const RECT& rect, int control_id) {
    return Create(kBigListboxClass, parent, L"", WS_CHILD | WS_VISIBLE, 0, &rect,
                  static_cast<UINT_PTR>(control_id));
}

void CBigListbox::AddItem(const std::wstring& text) {
    items_.push_back(text);
    if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

// The index isn't checked against items_: one that matches no row, such as -1, just leaves no row
// highlighted. Without a window the selection changes silently. selection_ is set before the
// parent is told, so a handler that selects the same index again returns at once.
void CBigListbox::SetSelection(int index) {
    if (index == selection_) return;
    const int old = selection_;
    selection_ = index;
    if (!hwnd()) return;
    InvalidateRect(hwnd(), nullptr, FALSE);
    // Paints now, so the new row shows before the parent's handler runs, however long that takes.
    UpdateWindow(hwnd());
    NMBIGLISTBOX note;
    note.hdr.hwndFrom = hwnd();
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd()));
    note.hdr.code = BLN_SELCHANGE;
    note.new_index = index;
    note.old_index = old;
    platform::SendMessage(GetParent(hwnd()), WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
}

LRESULT CBigListbox::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(GET_Y_LPARAM(lparam));
        return 0;
    default:
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

void CBigListbox::OnButtonDown(int y) {
    // Division rounds toward zero, so y = -5 would give row 0 and pick the first name. Further
    // down, y = 50 gives 50 / 24 = row 2, and a click below the last row leaves the selection
    // alone.
    if (y < 0) return;
    const int row = y / kRowHeight;
    if (row >= static_cast<int>(items_.size())) return;
    SetSelection(row);
}

void CBigListbox::Paint() {
    PaintBuffered(hwnd(), [this](HDC hdc, const RECT& client) { Draw(hdc, client); });
}

void CBigListbox::Draw(HDC hdc, const RECT& rect) const {
    HBRUSH white = CreateSolidBrush(kWhite);
    FillRect(hdc, &rect, white);
    DeleteObject(white);
    HGDIOBJ old_font = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    for (size_t i = 0; i < items_.size(); ++i) {
        // With rect.top at 0, row 2 covers 48 up to but not including 72.
        RECT row{rect.left, rect.top + static_cast<int>(i) * kRowHeight, rect.right,
                 rect.top + static_cast<int>(i + 1) * kRowHeight};
        const bool selected = static_cast<int>(i) == selection_;
        if (selected) {
            HPEN pen = CreatePen(PS_SOLID, 1, kSelectedBorder);
            HBRUSH fill = CreateSolidBrush(kSelectedFill);
            HGDIOBJ old_pen = SelectObject(hdc, pen);
            HGDIOBJ old_brush = SelectObject(hdc, fill);
            Rectangle(hdc, row.left, row.top, row.right, row.bottom);
            // The old brush and pen go back first, because GDI objects must not be deleted while
            // selected into a DC.
            SelectObject(hdc, old_brush);
            SelectObject(hdc, old_pen);
            DeleteObject(fill);
            DeleteObject(pen);
        }
        SetTextColor(hdc, selected ? kWhite : kText);
        DrawTextW(hdc, items_[i].c_str(), -1, &row, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

}  // namespace orvo::ui
