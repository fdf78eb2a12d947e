/*
 * Draws a push button that shows either centred text or a colour square with a caption beside it,
 * and reports clicks and colour changes to its parent. A press and a release inside send
 * WM_COMMAND; Choose then takes the colour picked, stores it through SetColor and sends WM_NOTIFY.
 * color_ decides which of the two looks Draw uses, and with it where the text comes from: the
 * window text without a colour, caption_ with one.
 */
#include "ui/options/info_button.h"

#include "platform/gdi/buffered_draw.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"

using namespace platform;

namespace orvo::ui {
namespace {

// The desktop's colours for button faces, their text and inactive borders.
constexpr COLORREF kButtonFace = RGB(240, 240, 240);
constexpr COLORREF kButtonText = RGB(0, 0, 0);
constexpr COLORREF kButtonLight = RGB(255, 255, 255);
constexpr COLORREF kButtonShadow = RGB(160, 160, 160);
constexpr COLORREF kInactiveBorder = RGB(180, 180, 180);

void Fill(HDC hdc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

// FrameRect draws a border one pixel wide just inside rect, and Draw counts on that width when it
// steps inward for the next ring.
void Frame(HDC hdc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(hdc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

CInfoButton::~CInfoButton() { DestroyWindow(); }

HWND CInfoButton::CreateButton(HWND parent, const RECT& rect, int control_id, const wchar_t* caption) {
    return Create(kInfoButtonClass, parent, caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, &rect,
                  static_cast<UINT_PTR>(control_id));
}

void CInfoButton::SetColor(COLORREF color) {
    // The text moves to caption_ just on the step from no colour to a colour. Doing it again on a
    // change from one colour to another would read the window text emptied here and lose the
    // caption.
    if (color_ == kNoColor && color != kNoColor && hwnd()) {
        caption_ = GetWindowText(hwnd());
        SetWindowText(hwnd(), L"");
    }
    color_ = color;
    if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

// A null pointer or the present colour returns false and tells nobody. Otherwise the colour is
// already stored when the parent hears of it, and the result is true even when there is no window
// to notify from.
bool CInfoButton::Choose(const COLORREF* chosen) {
    if (!chosen || *chosen == color_) return false;
    SetColor(*chosen);
    if (!hwnd()) return true;
    NMINFOBUTTON note;
    note.hdr.hwndFrom = hwnd();
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd()));
    note.hdr.code = IBN_COLORCHANGE;
    note.color = color_;
    platform::SendMessage(GetParent(hwnd()), WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
    return true;
}

LRESULT CInfoButton::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        // With the capture held, a release outside the button still arrives here, so the button
        // can come back up.
        SetCapture(hwnd());
        InvalidateRect(hwnd(), nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
    default:
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

// A click needs both a press that began here and a release inside. The right and bottom edges are
// excluded: in a client area 80 wide, x = 79 counts and x = 80 doesn't. pressed_ is cleared before
// the repaint is asked for, so the face is drawn raised again, even when the release is no click.
void CInfoButton::OnButtonUp(int x, int y) {
    const bool was_pressed = pressed_;
    pressed_ = false;
    if (GetCapture() == hwnd()) ReleaseCapture();
    InvalidateRect(hwnd(), nullptr, FALSE);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
    if (!was_pressed || !inside) return;
    // A plain button reports its click; the page answers it with the colour chooser.
    platform::SendMessage(GetParent(hwnd()), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd())),
                          reinterpret_cast<LPARAM>(hwnd()));
}

void CInfoButton::Paint() {
    PaintBuffered(hwnd(), [this](HDC hdc, const RECT& client) { Draw(hdc, client); });
}

void CInfoButton::DrawFace(HDC hdc, const RECT& rect) const {
    Fill(hdc, rect, kButtonFace);
    // Raised: lit from the top left; pressed: the other way round.
    const COLORREF lit = pressed_ ? kButtonShadow : kButtonLight;
    const COLORREF shaded = pressed_ ? kButtonLight : kButtonShadow;
    Fill(hdc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, lit);
    Fill(hdc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, lit);
    // These strips come after the lit ones and overwrite the shared pixels, so the top right and
    // bottom left corners take the shaded colour.
    Fill(hdc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, shaded);
    Fill(hdc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, shaded);
}

void CInfoButton::Draw(HDC hdc, const RECT& rect) const {
    DrawFace(hdc, rect);
    HGDIOBJ old_font = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, kButtonText);
    if (color_ == kNoColor) {
        // No colour: an ordinary button with its text centred.
        RECT text = rect;
        const std::wstring own = hwnd() ? GetWindowText(hwnd()) : std::wstring();
        DrawTextW(hdc, own.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
        // Three nested layers: a grey border, a ring in the face colour and the colour itself.
        // Each ring takes one pixel from every side, so a square 12 pixels wide would show 8
        // pixels of colour.
        const RECT square{rect.left + kSquareLeft, rect.top + kSquareTop, rect.left + kSquareLeft + kSquareSize,
                          rect.top + kSquareTop + kSquareSize};
        Frame(hdc, square, kInactiveBorder);
        const RECT inside{square.left + 1, square.top + 1, square.right - 1, square.bottom - 1};
        Fill(hdc, inside, color_);
        // Must follow the fill, which covers this ring as well.
        Frame(hdc, inside, kButtonFace);
        RECT text{square.right + 4, rect.top, rect.right, rect.bottom};
        DrawTextW(hdc, caption_.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    // The DC belongs to the caller, so its text mode and font are put back.
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

}  // namespace orvo::ui
