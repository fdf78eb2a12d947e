// VisualView: the visualisation child window of the main window (class
// "VisualCtrl", control id 26). On every position tick it asks the UI player
// it was made with for the levels of the moment and lets its effect draw them over the
// theme's picture of the visual area, double-buffered.
#pragma once

#include <memory>

#include "platform/com/wmp_effects.h"
#include "platform/gdi/buffered_draw.h"
#include "platform/window/window_impl.h"

namespace orvo {
class ISyncPlayer;
}

namespace orvo::ui {

inline constexpr wchar_t kVisualViewClass[] = L"VisualCtrl";

class VisualView : public platform::WindowImpl {
public:
    static constexpr int kControlId = 26;

    VisualView() = default;
    // Deletes the background and lets go of the effect.
    ~VisualView() override;

    // A WS_CHILD window of parent at place (not yet shown), drawing what
    // player plays (none: only the background); null on failure.
    platform::HWND CreateView(platform::HWND parent, const platform::RECT& place, ISyncPlayer* player);

    // Holds one reference of the effect (null lets go).
    void SetEffect(platform::IWMPEffects* effect);
    platform::IWMPEffects* effect() const { return effect_; }
    // Takes the bitmap over (null: none), deleting the one it had.
    void SetBackground(platform::HBITMAP background);

    // Frozen: ticks neither redraw nor refill the levels. Blank: only the
    // background is drawn.
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    void SetBlank(bool blank) { blank_ = blank; }
    bool frozen() const { return frozen_; }
    bool blank() const { return blank_; }

    // A position tick: the next frame, unless frozen, hidden or minimised;
    // the window is repainted only when the frame differs from the last.
    void Redraw();
    // One frame into target over rect: the background, then the effect
    // through the magenta key.
    void Draw(platform::HDC target, const platform::RECT& rect);
    // The effect over the current levels, straight into hdc.
    void RenderVisual(platform::HDC hdc, const platform::RECT& rect);

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    // Whether the view can be seen: shown, in no minimised window.
    bool Seen();
    void Paint();
    // One frame into the kept memory picture of the client area.
    void DrawFrame(platform::HDC memory, const platform::RECT& area);

    ISyncPlayer* player_ = nullptr;  // not counted: it outlives the windows
    platform::IWMPEffects* effect_ = nullptr;
    std::unique_ptr<platform::TimedLevel> levels_;
    bool frozen_ = false;
    bool blank_ = false;
    platform::HBITMAP background_ = nullptr;
    // Kept while the background lasts: a DC with it selected, and the brush
    // of the key colour.
    platform::HDC background_dc_ = nullptr;
    platform::HGDIOBJ background_previous_ = nullptr;
    platform::HBRUSH key_brush_ = nullptr;
    // Kept between frames: the frame drawn before it is shown, and the layer
    // the effect draws on over the key colour.
    platform::MemoryCanvas canvas_;
    platform::MemoryCanvas layer_;
};

}  // namespace orvo::ui
