// CFoo: the player's own visualisation effect behind IWMPEffects and
// IWMPEffects2, with two presets: 0 spectrum bars drawn from the bar picture
// (bitmap resource 201), 1 the oscilloscope, which draws nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/com/wmp_effects.h"

// The built-in effect stands outside the application's namespace, as a
// plug-in effect would.
class CFoo : public platform::IWMPEffects2 {
public:
    static constexpr platform::LONG kBarsPreset = 0;
    static constexpr platform::LONG kScopePreset = 1;
    // Pixels per bar: a bar 3 wide and a gap of 1.
    static constexpr int kBarPitch = 4;
    static constexpr int kBarWidth = 3;
    // Frequency bytes of channel 0 that carry levels.
    static constexpr int kLevelBytes = 256;

    CFoo() = default;
    virtual ~CFoo();

    // IWMPEffects
    platform::HRESULT Render(platform::TimedLevel* levels, platform::HDC hdc, platform::RECT* rect) override;
    platform::HRESULT MediaInfo(platform::LONG, platform::LONG, platform::BSTR) override { return platform::S_OK; }
    platform::HRESULT GetCapabilities(platform::DWORD* capabilities) override;
    platform::HRESULT GetTitle(platform::BSTR* title) override;
    platform::HRESULT GetPresetTitle(platform::LONG preset, platform::BSTR* title) override;
    platform::HRESULT GetPresetCount(platform::LONG* count) override;
    platform::HRESULT SetCurrentPreset(platform::LONG preset) override;
    platform::HRESULT GetCurrentPreset(platform::LONG* preset) override;
    platform::HRESULT DisplayPropertyPage(platform::HWND) override { return platform::E_NOTIMPL; }
    platform::HRESULT GoFullscreen(platform::BOOL) override { return platform::E_NOTIMPL; }
    platform::HRESULT RenderFullScreen(platform::TimedLevel*) override { return platform::E_NOTIMPL; }
    // IWMPEffects2
    platform::HRESULT SetCore(platform::IUnknown* core) override;
    platform::HRESULT Create(platform::HWND window) override;
    platform::HRESULT Destroy() override;
    platform::HRESULT NotifyNewMedia(platform::IUnknown*) override { return platform::S_OK; }
    platform::HRESULT OnWindowMessage(platform::UINT, platform::WPARAM, platform::LPARAM,
                                      platform::LRESULT*) override {
        return platform::S_FALSE;
    }
    platform::HRESULT RenderWindowed(platform::TimedLevel* levels, platform::BOOL required) override;
    // Its own: the foreground colour as "#RRGGBB".
    platform::HRESULT get_foregroundColor(platform::BSTR* color);
    platform::HRESULT put_foregroundColor(const wchar_t* color);

    // The object's interfaces (for its reference-counting wrapper).
    void* FindInterface(platform::REFIID iid);

    // The bar heights of the last frame drawn, one per bar.
    std::vector<int> LastHeights() const;

private:
    void RenderBars(const platform::TimedLevel& levels, platform::HDC hdc, const platform::RECT& rect);
    void RenderScope(platform::HDC hdc);

    platform::HWND window_ = nullptr;
    platform::LONG preset_ = kBarsPreset;
    platform::COLORREF foreground_ = 0x000000FF;  // red
    platform::IUnknown* core_ = nullptr;          // one reference
    // Each bar's height in the previous frame; grows (zeroed) with the bar count.
    std::vector<int> previous_;
    int last_count_ = 0;
    // The bar picture, read once and kept selected in a DC of its own.
    bool PrepareBarPicture();
    platform::HBITMAP bar_picture_ = nullptr;
    platform::HDC bar_source_ = nullptr;
    platform::HGDIOBJ bar_source_previous_ = nullptr;
    int bar_picture_height_ = 0;
};

// Makes a CFoo and hands it out with no reference held, for the caller to
// query (which takes the first one). E_POINTER for a null out, E_OUTOFMEMORY.
platform::HRESULT CreateVisualEffect(CFoo** out);

// The bar picture, bitmap resource 201 ("bitmaps/201.bmp" in the program's
// resource folder); null when it cannot be read. The caller owns it.
platform::HBITMAP LoadBarPicture();
