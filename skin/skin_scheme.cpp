/*
 * Answers lookups in one style of a loaded theme and draws its areas from the theme bitmap. A part
 * request packs owner, part and state into a key, finds the area's source rectangle in the style
 * table and copies from the cache's device context. Control queries take another path, through the
 * layout map by window id. The cache and the layouts are shared with other schemes of the same
 * load, so RemoveLayout and the cache side of a tint reach beyond the scheme they are called on.
 */
#include "skin/skin_scheme.h"

#include <utility>

#include "platform/com/com_object.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "skin/draw_routines.h"
#include "skin/parent_background.h"
#include "skin/region_routines.h"

namespace Skin {

using namespace platform;

namespace {

// Holds shared ownership of the cache, style table and layouts, so the scheme goes on answering
// from its own load after the manager has loaded another theme.
class SkinScheme : public ISkinScheme {
public:
    SkinScheme(std::shared_ptr<CCacheDC> cache, std::shared_ptr<StyleTable> style, std::shared_ptr<LayoutMap> layouts)
        : cache_(std::move(cache)), style_(std::move(style)), layouts_(std::move(layouts)) {}
    virtual ~SkinScheme() = default;

    void* FindInterface(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_ISkinScheme) return static_cast<ISkinScheme*>(this);
        return nullptr;
    }

    BOOL DrawPartStretch(HDC hdc, int owner, int part, int state, int x, int y, int w, int h, int dx, int dy, int sw,
                         int sh, DWORD rop) override {
        const AreaRecord* area = Area(owner, part, state);
        if (!area) return FALSE;
        // dx and dy count from the area's top-left corner: an area at (10, 20) with dx 3 and dy 0
        // is read from (13, 20). sw and sh are used as given and not cut to the area.
        return StretchBlt(hdc, x, y, w, h, cache_->dc(), area->rc.left + dx, area->rc.top + dy, sw, sh, rop);
    }

    BOOL DrawPartGrid(HDC hdc, int owner, int part, int state, int x, int y, int w, int h, DWORD rop) override {
        const AreaRecord* area = Area(owner, part, state);
        return area && Skin::DrawPartGrid(hdc, *cache_, *area, x, y, w, h, rop) ? TRUE : FALSE;
    }

    BOOL DrawPartTransparent(HDC hdc, int owner, int part, int state, const RECT* rect) override {
        if (!rect) return FALSE;
        // Converts edges to a position and size, so an empty rect arrives as a w or h of 0, not as
        // a request to draw nothing.
        return DrawPartTransparentGrid(hdc, owner, part, state, rect->left, rect->top, rect->right - rect->left,
                                       rect->bottom - rect->top);
    }

    BOOL DrawPartTransparentOffset(HDC hdc, int owner, int part, int state, int x, int y, int w, int h, int dx,
                                   int dy, int sw, int sh) override {
        const AreaRecord* area = Area(owner, part, state);
        if (!area) return FALSE;
        // Source pixels equal to the cache's transparent colour are left out, so the destination
        // shows through there. The (sw, sh) piece is stretched to (w, h) when the sizes differ.
        return TransparentBlit(hdc, x, y, w, h, cache_->dc(), area->rc.left + dx, area->rc.top + dy, sw, sh,
                               cache_->transcolor())
                   ? TRUE
                   : FALSE;
    }

    BOOL DrawPartTransparentGrid(HDC hdc, int owner, int part, int state, int x, int y, int w, int h) override {
        const AreaRecord* area = Area(owner, part, state);
        return area && Skin::DrawPartTransparentGrid(hdc, *cache_, *area, x, y, w, h) ? TRUE : FALSE;
    }

    BOOL AlphaFill(HDC hdc, const RECT* dst, const RECT* src, BYTE alpha) override {
        // src is in bitmap coordinates and no area lookup takes place, so the cache has to be
        // tested here instead of in Area.
        if (!dst || !src || !cache_ || !cache_->bitmap()) return FALSE;
        // The constant alpha multiplies the per-pixel alpha; 255 leaves the bitmap's own alpha
        // alone in effect. AC_SRC_ALPHA expects colour channels already multiplied by their alpha.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        return AlphaBlend(hdc, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, cache_->dc(),
                          src->left, src->top, src->right - src->left, src->bottom - src->top, blend);
    }

    LRESULT PaintParentBackground(HWND hwnd, HDC hdc, const RECT* rect) override {
        return Skin::PaintParentBackground(hwnd, hdc, rect);
    }

    int HasFeature(int feature, int, int) override {
        return feature == 1 || feature == 8 || feature == 9 || feature == 10 ? 1 : 0;
    }

    BOOL DrawPart(HDC hdc, int owner, int part, int state, const RECT* rect, int) override {
        if (!rect) return FALSE;
        return DrawPartGrid(hdc, owner, part, state, rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top, SRCCOPY);
    }

    int DrawText(HDC hdc, int owner, int part, int state, const wchar_t* text, UINT format, int,
                 const RECT* rect) override {
        if (!rect || !text) return 0;
        // Reads the table directly, so the text takes the colour as stored, without the tint that
        // GetColor blends in.
        const std::optional<COLORREF> color = FindColor(*style_, MakeSkinKey(owner, part, state, kTextColorProp));
        if (!color) return 0;
        const int old_mode = SetBkMode(hdc, TRANSPARENT);
        const COLORREF old_color = SetTextColor(hdc, *color);
        // DrawTextW may write to its rectangle (DT_CALCRECT does), so it gets a copy and the
        // caller's stays as it was.
        RECT r = *rect;
        DrawTextW(hdc, text, -1, &r, format);
        // The caller's device context gets its colour and background mode back.
        SetTextColor(hdc, old_color);
        SetBkMode(hdc, old_mode);
        return 0;
    }

    BOOL GetColor(int owner, int part, int state, int prop, COLORREF* out) override {
        if (!out) return FALSE;
        const std::optional<COLORREF> color = FindColor(*style_, MakeSkinKey(owner, part, state, prop));
        if (color) *out = *color;
        // When the key is missing, the value the caller left in *out is what gets tinted, so a
        // caller with a fallback colour must store it before the call.
        if (tinted_) *out = TintColor(*out, tint_);
        return color ? TRUE : FALSE;
    }

    BOOL GetPartRect(int owner, int part, int state, RECT* out) override {
        const AreaRecord* area = Area(owner, part, state);
        if (!area) return FALSE;
        if (out) *out = area->rc;
        return TRUE;
    }

    BOOL CreatePartBitmap(int owner, int part, int state, int, HBITMAP* out) override {
        if (!out) return FALSE;
        *out = nullptr;
        const AreaRecord* area = Area(owner, part, state);
        if (!area || !cache_->bitmap()) return FALSE;
        // The copy has the area's natural size: an rc of (10, 20, 42, 36) gives a bitmap of 32 by
        // 16.
        const int w = area->rc.right - area->rc.left, h = area->rc.bottom - area->rc.top;
        HBITMAP bmp = CreateCompatibleBitmap(nullptr, w, h);
        HDC dc = bmp ? CreateCompatibleDC(nullptr) : nullptr;
        if (!dc) {
            if (bmp) DeleteObject(bmp);
            return FALSE;
        }
        HGDIOBJ saved = SelectObject(dc, bmp);
        const BOOL copied = saved && BitBlt(dc, 0, 0, w, h, cache_->dc(), area->rc.left, area->rc.top, SRCCOPY);
        // The new bitmap must leave the device context before it is deleted or handed out, because
        // a bitmap can be selected into only one context at a time.
        if (saved) SelectObject(dc, saved);
        DeleteDC(dc);
        if (!copied) {
            DeleteObject(bmp);
            return FALSE;
        }
        *out = bmp;
        return TRUE;
    }

    BOOL CreatePartRegion(int owner, int part, int state, int, HRGN* out) override {
        if (!out) return FALSE;
        *out = nullptr;
        const AreaRecord* area = Area(owner, part, state);
        if (!area || !cache_->bitmap()) return FALSE;
        // An exact colour match, the same test the colour-keyed blit makes, so
        // that the window's shape is what is drawn.
        *out = BitmapToRegion(cache_->bitmap(), cache_->transcolor(), 0, &area->rc);
        return *out ? TRUE : FALSE;
    }

    BOOL SetTint(COLORREF tint) override {
        // GetColor uses the tint stored here, while drawing uses the cache. The cache is shared,
        // so other schemes of the load draw from the tinted object too, but their GetColor does
        // not change.
        tint_ = tint;
        tinted_ = true;
        if (cache_) cache_->Tint(tint);
        return TRUE;
    }

    BOOL ClearTint() override {
        tinted_ = false;
        if (cache_) cache_->Untint();
        return TRUE;
    }

    int GetControlCount(int window_id) override {
        const std::vector<ControlRecord>* list = Layout(window_id);
        return list ? static_cast<int>(list->size()) : 0;
    }

    HRESULT GetControlAt(int window_id, int index, ControlInfo* out) override {
        const std::vector<ControlRecord>* list = Layout(window_id);
        // A negative index answers S_FALSE, just as one past the end does. With a null out the
        // call only tests that the control exists.
        if (!list || index < 0 || static_cast<size_t>(index) >= list->size()) return S_FALSE;
        if (out) Fill((*list)[static_cast<size_t>(index)], out);
        return S_OK;
    }

    HRESULT FindControl(int window_id, int control_id, ControlInfo* out) override {
        const std::vector<ControlRecord>* list = Layout(window_id);
        if (!list) return S_FALSE;
        for (const ControlRecord& c : *list)
            if (c.id == control_id) {
                if (out) Fill(c, out);
                return S_OK;
            }
        return S_FALSE;
    }

    HRESULT RemoveLayout(int window_id) override {
        // The ControlInfo texts filled from this window's records point into what is erased here,
        // so they must not be used afterwards. Lists of other windows stay where they are, and
        // erasing an unknown id still answers S_OK.
        if (layouts_) layouts_->erase(window_id);
        return S_OK;
    }

private:
    // Null when the key is missing or holds a colour. It also answers null without a cache, which
    // is why callers that got an area use cache_ with no test of their own.
    const AreaRecord* Area(int owner, int part, int state) const {
        if (!cache_ || !style_) return nullptr;
        return FindArea(*style_, MakeSkinKey(owner, part, state));
    }

    // The pointer leads into the shared map and holds until RemoveLayout erases that window.
    const std::vector<ControlRecord>* Layout(int window_id) const {
        if (!layouts_) return nullptr;
        auto it = layouts_->find(window_id);
        return it == layouts_->end() ? nullptr : &it->second;
    }

    // Copies numbers but only borrows the texts, which belong to the record.
    static void Fill(const ControlRecord& c, ControlInfo* out) {
        out->id = c.id;
        out->name = c.name.c_str();
        out->type = c.type.c_str();
        out->tip = c.tip.c_str();
        out->style = c.style;
        out->acckey = c.acckey;
        out->place = c.place;
    }

    std::shared_ptr<CCacheDC> cache_;
    std::shared_ptr<StyleTable> style_;
    std::shared_ptr<LayoutMap> layouts_;
    // Tells whether tint_ counts; ClearTint resets this flag and leaves the old value in tint_.
    bool tinted_ = false;
    COLORREF tint_ = 0;
};

}  // namespace

HRESULT CreateSkinScheme(std::shared_ptr<CCacheDC> cache, std::shared_ptr<StyleTable> style,
                         std::shared_ptr<LayoutMap> layouts, ISkinScheme** out) {
    return CreateInstance<SkinScheme>(IID_ISkinScheme, out, std::move(cache), std::move(style), std::move(layouts));
}

COLORREF TintColor(COLORREF color, COLORREF tint) {
    // No channel gets darker than the colour or the tint. With c = 100 and t = 50, 205 * 155 / 255
    // is 124 in integer division, giving 131. A tint of 0 returns c unchanged, and one of 255
    // gives 255.
    auto blend = [](int c, int t) { return static_cast<BYTE>(255 - (255 - t) * (255 - c) / 255); };
    return RGB(blend(GetRValue(color), GetRValue(tint)), blend(GetGValue(color), GetGValue(tint)),
               blend(GetBValue(color), GetBValue(tint)));
}

}  // namespace Skin
