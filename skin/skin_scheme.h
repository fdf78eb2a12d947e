// A scheme: a light, reference-counted view of one style of the loaded theme
// that answers area, colour and layout lookups by SkinKey and draws areas of
// the theme bitmap. UI thread only.
#pragma once

#include <memory>

#include "platform/com/unknown.h"
#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"
#include "skin/cache_dc.h"
#include "skin/theme_data.h"

namespace Skin {

// One control of a window's layout. The texts point into the layout data the
// scheme holds, so they stay valid while the scheme lives.
struct ControlInfo {
    int32_t id = -1;
    const char* name = nullptr;  // UTF-8
    const char* type = nullptr;
    const char* tip = nullptr;  // UTF-8
    uint32_t style = 0;
    int32_t acckey = 0;  // a character, or kAccVirtualKey | a virtual key
    platform::RECT place;
};

// A character cannot name a function key (typing one gives none), so the
// theme's acckey="F1" to "F12" is kept as this flag over its virtual key.
constexpr int32_t kAccVirtualKey = 0x10000;

// Text colour: the property shapes and schemes read colours under.
constexpr int kTextColorProp = 3803;
constexpr int kFillColorProp = 3802;

inline constexpr platform::IID IID_ISkinScheme = platform::MakeGuid("{00CAE003-0002-0000-B000-0000000000EE}");

// Owner, part and state form the SkinKey of an area (prop 0). Lookups of a
// missing key answer 0 and draw nothing.
class ISkinScheme : public platform::IUnknown {
public:
    // StretchBlt of (rc.left + dx, rc.top + dy, sw, sh) of the area to (x, y, w, h).
    virtual platform::BOOL DrawPartStretch(platform::HDC hdc, int owner, int part, int state, int x, int y, int w,
                                           int h, int dx, int dy, int sw, int sh, platform::DWORD rop) = 0;
    // Nine-grid draw; w or h of 0 take the area's own size.
    virtual platform::BOOL DrawPartGrid(platform::HDC hdc, int owner, int part, int state, int x, int y, int w,
                                        int h, platform::DWORD rop) = 0;
    virtual platform::BOOL DrawPartTransparent(platform::HDC hdc, int owner, int part, int state,
                                               const platform::RECT* rect) = 0;
    virtual platform::BOOL DrawPartTransparentOffset(platform::HDC hdc, int owner, int part, int state, int x,
                                                     int y, int w, int h, int dx, int dy, int sw, int sh) = 0;
    virtual platform::BOOL DrawPartTransparentGrid(platform::HDC hdc, int owner, int part, int state, int x,
                                                   int y, int w, int h) = 0;
    // Blends the source rectangle of the theme bitmap with constant alpha and
    // the bitmap's own per-pixel alpha.
    virtual platform::BOOL AlphaFill(platform::HDC hdc, const platform::RECT* dst, const platform::RECT* src,
                                     platform::BYTE alpha) = 0;
    virtual platform::LRESULT PaintParentBackground(platform::HWND hwnd, platform::HDC hdc,
                                                    const platform::RECT* rect) = 0;
    // 1 for the features 1, 8, 9 and 10.
    virtual int HasFeature(int feature, int, int) = 0;
    virtual platform::BOOL DrawPart(platform::HDC hdc, int owner, int part, int state, const platform::RECT* rect,
                                    int) = 0;
    // Draws in the colour (owner, part, state, kTextColorProp), nothing when
    // the theme lacks it. Always 0.
    virtual int DrawText(platform::HDC hdc, int owner, int part, int state, const wchar_t* text,
                         platform::UINT format, int, const platform::RECT* rect) = 0;
    // 1 when found. A tinted scheme blends *out with the tint, found or not.
    virtual platform::BOOL GetColor(int owner, int part, int state, int prop, platform::COLORREF* out) = 0;
    // The area's source rectangle (out may be null to test only).
    virtual platform::BOOL GetPartRect(int owner, int part, int state, platform::RECT* out) = 0;
    // A new bitmap holding a copy of the area; the caller owns it.
    virtual platform::BOOL CreatePartBitmap(int owner, int part, int state, int, platform::HBITMAP* out) = 0;
    // The region of the area's non-transparent pixels relative to its top-left
    // corner; the caller owns it.
    virtual platform::BOOL CreatePartRegion(int owner, int part, int state, int, platform::HRGN* out) = 0;
    virtual platform::BOOL SetTint(platform::COLORREF tint) = 0;
    virtual platform::BOOL ClearTint() = 0;
    virtual int GetControlCount(int window_id) = 0;
    // S_OK, or S_FALSE when the window has no layout or index is past its end.
    virtual platform::HRESULT GetControlAt(int window_id, int index, ControlInfo* out) = 0;
    // The first control of the window with that id; S_FALSE when none.
    virtual platform::HRESULT FindControl(int window_id, int control_id, ControlInfo* out) = 0;
    // Erases the window's control list for every scheme of the same load.
    virtual platform::HRESULT RemoveLayout(int window_id) = 0;

protected:
    ~ISkinScheme() = default;
};

// A new scheme over one style table, the layouts and the cache of a load; it
// keeps all three alive. The caller owns the reference.
platform::HRESULT CreateSkinScheme(std::shared_ptr<CCacheDC> cache, std::shared_ptr<StyleTable> style,
                                   std::shared_ptr<LayoutMap> layouts, ISkinScheme** out);

// The screen blend of one colour with a tint, per channel
// 255 - (255 - t) * (255 - c) / 255; the high byte comes out zero.
platform::COLORREF TintColor(platform::COLORREF color, platform::COLORREF tint);

}  // namespace Skin
