/*
 * Draws a bar spectrum by copying strips of one bar picture, which is kept selected in a memory DC
 * between frames. Render picks the preset; RenderBars averages frequency bytes into bars and eases
 * their heights through previous_, which LastHeights reports. RenderWindowed draws into the window
 * given to Create and goes through the same Render. Colours are exchanged as "#RRGGBB" text but
 * stored as COLORREF. CreateVisualEffect makes the object, which then lives by its COM references.
 */
#include "ui/main/visual_effect.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <new>

#include "platform/com/com_object.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/shell/special_folders.h"
#include "platform/text_encoding.h"
#include "platform/window/geometry.h"

using namespace platform;

namespace {

constexpr int kBarPictureId = 201;

// By COM convention the BSTR passes to whoever receives it, who frees it with SysFreeString.
BSTR Text(const wchar_t* text) { return SysAllocString(text); }

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// 0x00BBGGRR <-> 0x00RRGGBB
COLORREF SwapRedBlue(uint32_t c) { return (c & 0x00FF00) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

}  // namespace

// Gives null when the file cannot be loaded. The bitmap belongs to the caller, here CFoo, which
// deletes it in its destructor.
HBITMAP LoadBarPicture() {
    const std::string path = ResourceFolder() + "/bitmaps/" + std::to_string(kBarPictureId) + ".bmp";
    return static_cast<HBITMAP>(LoadImageW(nullptr, Utf8ToWideLossless(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

CFoo::~CFoo() {
    if (core_) core_->Release();
    if (bar_source_) {
        // A bitmap cannot be deleted while selected into a DC, so the old one is put back and the
        // DC removed before the picture goes.
        SelectObject(bar_source_, bar_source_previous_);
        DeleteDC(bar_source_);
    }
    if (bar_picture_) DeleteObject(bar_picture_);
}

bool CFoo::PrepareBarPicture() {
    // The DC marks that all is ready, so later frames return here. After a failure it is still
    // null and the next frame tries again, keeping a picture already loaded.
    if (bar_source_) return true;
    if (!bar_picture_) bar_picture_ = LoadBarPicture();
    BITMAP picture{};
    if (!bar_picture_ || !GetObjectW(bar_picture_, sizeof picture, &picture)) return false;
    bar_source_ = CreateCompatibleDC(nullptr);
    if (!bar_source_) return false;
    bar_source_previous_ = SelectObject(bar_source_, bar_picture_);
    bar_picture_height_ = picture.bmHeight;
    return true;
}

void* CFoo::FindInterface(REFIID iid) {
    // One pointer answers for all three ids. The cast matters because callers read the returned
    // void pointer as that interface.
    if (iid == IID_IUnknown || iid == IID_IWMPEffects || iid == IID_IWMPEffects2)
        return static_cast<IWMPEffects2*>(this);
    return nullptr;
}

HRESULT CFoo::Render(TimedLevel* levels, HDC hdc, RECT* rect) {
    if (!levels || !rect) return E_POINTER;
    if (preset_ == kScopePreset)
        RenderScope(hdc);
    else
        RenderBars(*levels, hdc, *rect);
    return S_OK;
}

void CFoo::RenderBars(const TimedLevel& levels, HDC hdc, const RECT& rect) {
    if (!PrepareBarPicture()) return;

    // A view narrower than one bar has none; a wider one than 256 bars would
    // give bars no byte to stand for, so it stops at 256.
    const int count = std::min((rect.right - rect.left) / kBarPitch, kLevelBytes);
    last_count_ = std::max(count, 0);
    if (count > 0) {
        // Integer division leaves a remainder unread at the top: 100 bars take 2 of the 256 bytes
        // each, so the last 56 are not shown.
        const int step = kLevelBytes / count;
        // Growing past the stored size restarts all heights from zero; a narrower view keeps the
        // longer list, and last_count_ tells how much of it is current.
        if (previous_.size() < static_cast<size_t>(count)) previous_.assign(static_cast<size_t>(count), 0);
        const int height = rect.bottom - rect.top;
        int x = rect.left;
        for (int i = 0; i < count; ++i, x += kBarPitch) {
            int sum = 0;
            for (int b = i * step; b < (i + 1) * step; ++b) sum += levels.frequency[0][b];
            const int average = sum / step;
            // The factor is 1/256, so an average of 128 in a view 200 high gives 100. From rest
            // the bar then rises to 51, 76 and 89 over three frames.
            const int raw = static_cast<int>(height * 0.00390625 * average);
            // Halfway toward the new level each frame, never below one pixel.
            const int h = (raw + previous_[static_cast<size_t>(i)]) / 2 + 1;
            previous_[static_cast<size_t>(i)] = h;
            // A bar taller than the picture shows the whole picture.
            const int shown = std::min(h, bar_picture_height_);
            // Source and target are both aligned at the bottom, so a rising bar uncovers the
            // picture from its foot upwards.
            BitBlt(hdc, x, rect.bottom - shown, kBarWidth, shown, bar_source_, 0, bar_picture_height_ - shown, SRCCOPY);
        }
    }
}

void CFoo::RenderScope(HDC hdc) {
    // The oscilloscope keeps its pen and draws nothing yet.
    HPEN pen = CreatePen(PS_SOLID, 1, foreground_);
    if (!pen) return;
    HGDIOBJ old = SelectObject(hdc, pen);
    if (old) SelectObject(hdc, old);
    DeleteObject(pen);
}

std::vector<int> CFoo::LastHeights() const {
    const size_t n = std::min(previous_.size(), static_cast<size_t>(last_count_));
    return std::vector<int>(previous_.begin(), previous_.begin() + static_cast<std::ptrdiff_t>(n));
}

HRESULT CFoo::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) return E_POINTER;
    *capabilities = 0;
    return S_OK;
}

HRESULT CFoo::GetTitle(BSTR* title) {
    if (!title) return E_POINTER;
    *title = Text(L"EffectName");
    return S_OK;
}

HRESULT CFoo::GetPresetTitle(LONG preset, BSTR* title) {
    if (!title) return E_POINTER;
    switch (static_cast<uint32_t>(preset)) {
    case kBarsPreset: *title = Text(L"IDS_BARSPRESETNAME"); return S_OK;
    case kScopePreset: *title = Text(L"IDS_SCOPEPRESETNAME"); return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT CFoo::GetPresetCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = 2;
    return S_OK;
}

HRESULT CFoo::SetCurrentPreset(LONG preset) {
    // The unsigned comparison also turns away negative numbers, which become very large.
    if (static_cast<uint32_t>(preset) > static_cast<uint32_t>(kScopePreset)) return E_INVALIDARG;
    preset_ = preset;
    return S_OK;
}

HRESULT CFoo::GetCurrentPreset(LONG* preset) {
    if (!preset) return E_POINTER;
    *preset = preset_;
    return S_OK;
}

HRESULT CFoo::SetCore(IUnknown* core) {
    // The new reference is taken before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (core) core->AddRef();
    if (core_) core_->Release();
    core_ = core;
    return S_OK;
}

HRESULT CFoo::Create(HWND window) {
    window_ = window;
    return S_OK;
}

HRESULT CFoo::Destroy() {
    window_ = nullptr;
    return S_OK;
}

HRESULT CFoo::RenderWindowed(TimedLevel* levels, BOOL) {
    // Create must have supplied a window, and after Destroy this fails again.
    if (!window_) return E_UNEXPECTED;
    HDC hdc = GetDC(window_);
    if (!hdc) return E_FAIL;
    RECT client{0, 0, 0, 0};
    GetClientRect(window_, &client);
    const HRESULT hr = Render(levels, hdc, &client);
    ReleaseDC(window_, hdc);
    return hr;
}

HRESULT CFoo::get_foregroundColor(BSTR* color) {
    if (!color) return E_POINTER;
    wchar_t text[16];
    std::swprintf(text, 16, L"#%06X", static_cast<unsigned>(SwapRedBlue(foreground_)));
    *color = Text(text);
    return S_OK;
}

HRESULT CFoo::put_foregroundColor(const wchar_t* color) {
    if (!color) return E_POINTER;
    if (wcslen(color) != 7) return E_INVALIDARG;
    uint32_t rgb = 0;
    // The first character ("#") is not looked at.
    for (int i = 1; i < 7; ++i) {
        const int digit = HexValue(color[i]);
        if (digit < 0) return E_INVALIDARG;
        rgb = rgb << 4 | static_cast<uint32_t>(digit);
    }
    // Stored only once all six digits have parsed, so a bad string leaves the old colour.
    // "#FF8000" is read as 0xFF8000 and kept as 0x0080FF.
    foreground_ = SwapRedBlue(rgb);
    return S_OK;
}

HRESULT CreateVisualEffect(CFoo** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ComObject<CFoo>();
    return *out ? S_OK : E_OUTOFMEMORY;
}
