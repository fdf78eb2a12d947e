// LyricsView: what the two lyrics views (the full window's PinkView and the
// mini strip's LrcView) share: a child window with control id 51 attached to
// a lyrics holder (or detached), the playing position the frame passes in,
// the 100 ms line timer, the colours (settings, theme, fallbacks; kept up to
// date from setting changes and theme loads), the lyric font made on first
// use, and painting through a memory picture, also at once outside WM_PAINT.
// A view whose holder has no lines draws its background and the lookup's
// status (searching, not found, failed), centred in the lyrics' own font
// and text colour.
#pragma once

#include <string>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "lyrics/lyrics_holder.h"
#include "platform/gdi/buffered_draw.h"
#include "platform/gdi/gdi_types.h"
#include "platform/window/window_impl.h"
#include "ui/lyrics/lyrics_style.h"

namespace orvo::ui {

class LyricsView : public platform::WindowImpl, public orvo::detail::EventReceiver<IConfigSink> {
public:
    static constexpr int kControlId = 51;
    static constexpr platform::UINT_PTR kLineTimer = 0;
    static constexpr platform::UINT kLineTimerMs = 100;

    LyricsView() = default;
    ~LyricsView() override;

    // A visible child of parent at place; null when it cannot be made.
    platform::HWND CreateView(platform::HWND parent, const platform::RECT& place);

    // Attaches (current line -1, the line timer running) or, with null,
    // detaches (timer stopped); invalidates either way.
    virtual void SetLyrics(lyrics::lyrics_holder* holder);
    // The frame's position tick; kept only while attached.
    void SetPosition(double seconds) {
        if (holder_) position_ = seconds;
    }

    lyrics::lyrics_holder* holder() const { return holder_; }
    double position() const { return position_; }
    int current() const { return current_; }
    const LyricsColors& colors() const { return colors_; }
    // Attached to a holder that has lines.
    bool HasLines() const { return holder_ && holder_->count() > 0; }
    // What to show while there are no lines; empty shows nothing.
    void SetStatus(const std::wstring& status);
    const std::wstring& status() const { return status_; }

    // Draws the whole view into the window now (the timer's redraw).
    void RedrawNow();

    // IConfigSink: a colour key whose new value parses replaces that colour.
    void OnChanged(const wchar_t* key, const wchar_t* value) override;
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;
    // Input and other messages of the kind; true when handled.
    virtual bool OnViewMessage(platform::UINT, platform::WPARAM, platform::LPARAM, platform::LRESULT&) {
        return false;
    }
    // A tick of the line timer.
    virtual void OnLineTimer() = 0;
    // The lines over the background already filled (only while attached
    // with lines and a current line).
    virtual void DrawLines(platform::HDC hdc, const platform::RECT& client) = 0;

    // The lyric font, made on first use.
    platform::HFONT font();
    void set_current(int line) { current_ = line; }

    lyrics::lyrics_holder* holder_ = nullptr;
    double position_ = 0;
    int current_ = -1;

private:
    void Paint();
    // The whole frame; the background first, so the kept canvas needs no clearing.
    void Draw(platform::HDC hdc, const platform::RECT& client);
    void FillBackground(platform::HDC hdc, const platform::RECT& client);
    void DrawStatus(platform::HDC hdc, const platform::RECT& client);
    void ReadColors(Skin::ISkinScheme* scheme);
    void OnCreate();
    void OnDestroy();

    LyricsColors colors_;
    platform::HFONT font_ = nullptr;
    std::wstring status_;
    platform::MemoryCanvas canvas_;
};

}  // namespace orvo::ui
