#include "ui/main/visual_view.h"

#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/window/geometry.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "skin/draw_routines.h"
#include "ui/player/sync_player.h"

using namespace platform;

namespace orvo::ui {
namespace {

// The effect draws on this, and what stays of it is not copied.
constexpr COLORREF kKey = RGB(255, 0, 255);

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

VisualView::~VisualView() {
    DestroyWindow();
    SetBackground(nullptr);
    SetEffect(nullptr);
    if (key_brush_) DeleteObject(key_brush_);
}

HWND VisualView::CreateView(HWND parent, const RECT& place, ISyncPlayer* player) {
    player_ = player;
    return Create(kVisualViewClass, parent, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, &place, kControlId);
}

void VisualView::SetEffect(IWMPEffects* effect) {
    if (effect) effect->AddRef();
    if (effect_) effect_->Release();
    effect_ = effect;
}

void VisualView::SetBackground(HBITMAP background) {
    if (background_ == background) return;
    // The picture is copied to every frame from a DC kept with it selected.
    if (background_dc_) {
        SelectObject(background_dc_, background_previous_);
        DeleteDC(background_dc_);
        background_dc_ = nullptr;
    }
    if (background_) DeleteObject(background_);
    background_ = background;
    if (!background_) return;
    background_dc_ = CreateCompatibleDC(nullptr);
    if (background_dc_) background_previous_ = SelectObject(background_dc_, background_);
}

LRESULT VisualView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_CREATE:
        frozen_ = blank_ = false;
        levels_.reset();
        return 0;
    case WM_DESTROY:
        levels_.reset();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // every paint covers the whole view
    case WM_PAINT:
        Paint();
        return 0;
    default:
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

void VisualView::Paint() {
    PaintBuffered(hwnd(), [this](HDC memory, const RECT& area) { DrawFrame(memory, area); }, &canvas_);
}

bool VisualView::Seen() {
    if (!IsWindowVisible(hwnd())) return false;
    // A minimised window keeps its visible style but shows nothing.
    for (HWND window = hwnd(); window; window = GetParent(window))
        if (IsIconic(window)) return false;
    return true;
}

void VisualView::Redraw() {
    // Nobody sees the frames of a hidden or minimised window; its next
    // paint draws one afresh.
    if (frozen_ || !hwnd() || !Seen()) return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    if (Width(client) <= 0 || Height(client) <= 0) return;
    canvas_.Update(hwnd(), client, [this](HDC memory, const RECT& area) { DrawFrame(memory, area); });
}

void VisualView::DrawFrame(HDC memory, const RECT& area) {
    // The kept canvas still holds the last frame; without a background the
    // effect draws over black, as on a new picture.
    if (!background_) {
        RECT all{0, 0, Width(area), Height(area)};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    Draw(memory, area);
}

void VisualView::Draw(HDC target, const RECT& rect) {
    if (!background_) {
        RenderVisual(target, rect);
        return;
    }
    const int w = Width(rect), h = Height(rect);
    if (background_dc_) BitBlt(target, 0, 0, w, h, background_dc_, 0, 0, SRCCOPY);
    if (blank_ || !layer_.Fit(w, h)) return;
    if (!key_brush_) key_brush_ = CreateSolidBrush(kKey);
    RECT all{0, 0, w, h};
    FillRect(layer_.dc(), &all, key_brush_);
    RenderVisual(layer_.dc(), rect);
    Skin::TransparentBlit(target, 0, 0, w, h, layer_.dc(), 0, 0, w, h, kKey);
}

void VisualView::RenderVisual(HDC hdc, const RECT& rect) {
    ISyncPlayer* player = player_;
    if (!player || !effect_) return;
    double position = 0;
    if (FAILED(player->GetPosition(&position))) return;
    if (!levels_) levels_ = std::make_unique<TimedLevel>();
    HRESULT filled = S_OK;
    if (!frozen_) {
        std::memset(levels_.get(), 0, sizeof(TimedLevel));
        filled = player->GetVisualData(position, levels_.get());
    }
    RECT area = rect;
    if (SUCCEEDED(filled)) effect_->Render(levels_.get(), hdc, &area);
}

}  // namespace orvo::ui
