/*
 * Runs the window behind both lyrics views: background, status text, colours, font and line timer,
 * while derived classes draw the lines and handle the ticks. SetLyrics attaches a holder and
 * starts the timer; each tick goes to OnLineTimer, and drawing goes through Draw, whether it comes
 * from WM_PAINT or directly from RedrawNow. Both ways share one canvas. The holder is only pointed
 * to, so it must stay alive until SetLyrics(nullptr) detaches it.
 */
#include "ui/lyrics/lyrics_view.h"

#include <cwchar>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"

using namespace platform;

namespace orvo::ui {

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

ComPtr<Skin::ISkinScheme> CurrentScheme() {
    ComPtr<Skin::ISkinScheme> scheme;
    Skin::GetCurrentScheme(scheme.put());
    return scheme;
}

}  // namespace

LyricsView::~LyricsView() {
    // The window goes first, so that nothing can still be drawing with the font when it is
    // deleted.
    DestroyWindow();
    if (font_) DeleteObject(font_);
}

HWND LyricsView::CreateView(HWND parent, const RECT& place) {
    return Create(L"orvo.LyricsView", parent, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, &place, kControlId);
}

void LyricsView::SetLyrics(lyrics::lyrics_holder* holder) {
    holder_ = holder;
    if (hwnd()) InvalidateRect(hwnd(), nullptr, TRUE);
    if (holder) {
        // Forgets the old line, so the next tick picks one from the new lines even if its index is
        // the same.
        current_ = -1;
        // Setting a timer with the same id replaces the running one, so attaching twice does not
        // double the ticks.
        if (hwnd()) SetTimer(hwnd(), kLineTimer, kLineTimerMs);
    } else if (hwnd()) {
        KillTimer(hwnd(), kLineTimer);
    }
}

HRESULT LyricsView::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = (iid == IID_IConfigSink || iid == IID_IUnknown) ? static_cast<IConfigSink*>(this) : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
}

void LyricsView::OnChanged(const wchar_t* key, const wchar_t* value) {
    if (!key) return;
    COLORREF* target = nullptr;
    if (std::wcscmp(key, L"lyrics.text-color") == 0) target = &colors_.text;
    else if (std::wcscmp(key, L"lyrics.text-hint") == 0) target = &colors_.hint;
    else if (std::wcscmp(key, L"lyrics.background") == 0) target = &colors_.background;
    // The colour is written only when the text parses; otherwise the view keeps the one it has.
    if (!target || !ParseLyricsColor(value, target)) return;
    if (hwnd()) InvalidateRect(hwnd(), nullptr, TRUE);
}

LRESULT LyricsView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    // The derived view sees each message first and can keep it from the handling below, as LrcView
    // does with keys and most mouse input.
    if (OnViewMessage(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_ERASEBKGND: {
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd(), &client);
        FillBackground(reinterpret_cast<HDC>(wparam), client);
        // Tells the system that the background is done, so it does not erase it again.
        return 1;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_TIMER:
        if (wparam != kLineTimer) return 0;
        // OnLineTimer may use the holder without a check because it is called only while there are
        // lines.
        if (HasLines()) {
            OnLineTimer();
        } else if (current_ != -1) {
            // The lines went from under the view (a new search): what it
            // showed is gone too.
            current_ = -1;
            RedrawNow();
        }
        return 0;
    default:
        if (msg == Skin::WM_THEME_CHANGED) {
            // The message brings the scheme to read from in lparam. Colours given in the settings
            // still win over it.
            ReadColors(reinterpret_cast<Skin::ISkinScheme*>(lparam));
            InvalidateRect(hwnd(), nullptr, TRUE);
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

void LyricsView::OnCreate() {
    ReadColors(CurrentScheme().get());
    ComPtr<IConfig> config;
    // From here on OnChanged receives the settings' changes, until OnDestroy unsubscribes.
    if (GetConfig(config.put()) == S_OK && config) Advise(config.get());
    ComPtr<Skin::ISkinMgr> manager;
    if (Skin::GetSkinMgr(manager.put()) == S_OK && manager) manager->Advise(hwnd());
}

void LyricsView::OnDestroy() {
    KillTimer(hwnd(), kLineTimer);
    Unadvise();
    ComPtr<Skin::ISkinMgr> manager;
    // Takes back the registration made in OnCreate, so the skin manager does not keep the handle
    // of a destroyed window.
    if (Skin::GetSkinMgr(manager.put()) == S_OK && manager) manager->Unadvise(hwnd());
}

void LyricsView::ReadColors(Skin::ISkinScheme* scheme) {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    colors_ = GetLyricsColors(config.get(), scheme);
}

HFONT LyricsView::font() {
    // Made at the first draw that needs it and reused after that, as ticks can redraw many times a
    // second.
    if (!font_) font_ = CreateLyricsFont();
    return font_;
}

void LyricsView::Paint() {
    PaintBuffered(hwnd(), [this](HDC hdc, const RECT& client) { Draw(hdc, client); }, &canvas_);
}

// Draws straight to the window instead of invalidating it, so a tick shows without waiting for
// WM_PAINT. Hidden or empty windows are skipped.
void LyricsView::RedrawNow() {
    if (!hwnd() || !IsWindowVisible(hwnd())) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    if (Width(client) <= 0 || Height(client) <= 0) return;
    HDC hdc = GetDC(hwnd());
    if (!hdc) return;
    canvas_.Draw(hdc, client, [this](HDC memory, const RECT& area) { Draw(memory, area); });
    ReleaseDC(hwnd(), hdc);
}

void LyricsView::Draw(HDC hdc, const RECT& client) {
    FillBackground(hdc, client);
    // Lines cleared under an attached view (a new search, a file without
    // timed lines) count as detached.
    if (!HasLines()) {
        DrawStatus(hdc, client);
        return;
    }
    // Lines are attached but no tick has chosen one yet, so only the background shows.
    if (current_ < 0) return;
    if (static_cast<size_t>(current_) >= holder_->count()) current_ = static_cast<int>(holder_->count()) - 1;
    HGDIOBJ old_font = SelectObject(hdc, font());
    SetBkMode(hdc, TRANSPARENT);
    DrawLines(hdc, client);
    // Puts the previous font back, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(hdc, old_font);
}

void LyricsView::SetStatus(const std::wstring& status) {
    // An unchanged status causes no repaint.
    if (status == status_) return;
    status_ = status;
    if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void LyricsView::DrawStatus(HDC hdc, const RECT& client) {
    if (!hdc || status_.empty()) return;
    HGDIOBJ old_font = SelectObject(hdc, font());
    SetBkMode(hdc, TRANSPARENT);
    const COLORREF old_color = SetTextColor(hdc, colors_.text);
    // DrawTextW takes a rectangle it may modify, so it gets a copy.
    RECT band = client;
    DrawTextW(hdc, status_.c_str(), -1, &band, DT_NOPREFIX | DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(hdc, old_color);
    SelectObject(hdc, old_font);
}

void LyricsView::FillBackground(HDC hdc, const RECT& client) {
    if (!hdc) return;
    HBRUSH brush = CreateSolidBrush(colors_.background);
    FillRect(hdc, &client, brush);
    DeleteObject(brush);
}

}  // namespace orvo::ui
