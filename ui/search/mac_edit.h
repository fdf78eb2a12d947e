// The one-line search box of the play-list and library window: it shows a
// hint while it has no focus, clears itself when it takes the focus, hands
// Enter to its parent (which starts the search) and takes its border and
// colours from the theme (owner 23).
#pragma once

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi_types.h"
#include "platform/window/window_subclass.h"
#include "skin/skin_scheme.h"

namespace orvo::ui {

class CMacEdit : public platform::WindowSubclass {
public:
    // Owner, part and state of the colours in the theme, and their properties.
    static constexpr int kColourOwner = 23;
    enum ColourProperty { kTextColour = 3802, kReadOnlyTextColour = 3803, kBorderColour = 3804, kBackColour = 3805 };
    static const wchar_t kHint[];

    CMacEdit() = default;
    ~CMacEdit() override;

    // After subclassing: joins the skin manager, reads the colours and shows the hint.
    void Init();

    // A colour of the current scheme; unset (CLR_INVALID-like) when the theme has none.
    platform::COLORREF colour(ColourProperty property) const;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;

private:
    void ReadColours();
    void Leave();

    platform::ComPtr<Skin::ISkinScheme> scheme_;
    platform::COLORREF colours_[4] = {};
    bool has_colour_[4] = {};
    bool advised_ = false;
};

}  // namespace orvo::ui
