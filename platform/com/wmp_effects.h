// The visualisation effect interfaces: an effect draws one TimedLevel record
// into a device context (IWMPEffects) and may be given a window to draw into
// on its own (IWMPEffects2). Operations in their slot order.
#pragma once

#include "platform/com/unknown.h"
#include "platform/gdi/gdi_types.h"
#include "platform/timed_level.h"
#include "platform/window/messages.h"

namespace platform {

inline constexpr IID IID_IWMPEffects = MakeGuid("{D3984C13-C3CB-48E2-8BE5-5168340B4F35}");
inline constexpr IID IID_IWMPEffects2 = MakeGuid("{695386EC-AA3C-4618-A5E1-DD9A8B987632}");

using BSTR = wchar_t*;

class IWMPEffects : public IUnknown {
public:
    virtual HRESULT Render(TimedLevel* levels, HDC hdc, RECT* rect) = 0;
    virtual HRESULT MediaInfo(LONG channel_count, LONG sample_rate, BSTR title) = 0;
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    // The caller frees the text with SysFreeString.
    virtual HRESULT GetTitle(BSTR* title) = 0;
    virtual HRESULT GetPresetTitle(LONG preset, BSTR* title) = 0;
    virtual HRESULT GetPresetCount(LONG* count) = 0;
    virtual HRESULT SetCurrentPreset(LONG preset) = 0;
    virtual HRESULT GetCurrentPreset(LONG* preset) = 0;
    virtual HRESULT DisplayPropertyPage(HWND owner) = 0;
    virtual HRESULT GoFullscreen(BOOL full_screen) = 0;
    virtual HRESULT RenderFullScreen(TimedLevel* levels) = 0;

protected:
    ~IWMPEffects() = default;
};

class IWMPEffects2 : public IWMPEffects {
public:
    // The player core's object; null lets go of the one held.
    virtual HRESULT SetCore(IUnknown* core) = 0;
    virtual HRESULT Create(HWND parent) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT NotifyNewMedia(IUnknown* media) = 0;
    virtual HRESULT OnWindowMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
    virtual HRESULT RenderWindowed(TimedLevel* levels, BOOL required) = 0;

protected:
    ~IWMPEffects2() = default;
};

// Texts handed out through the interfaces: SysAllocString copies (null for
// null), SysFreeString frees (null is fine).
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

}  // namespace platform
