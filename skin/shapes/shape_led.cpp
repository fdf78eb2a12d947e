#include "skin/shapes/shape_led.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace Skin {

using namespace platform;

void ShapeLed::SetText(const wchar_t* text) {
    text_ = text ? WideToUtf8Replacing(text) : std::string();
    Invalidate();
}

BOOL ShapeLed::ProcessWindowMessage(HWND, UINT msg, WPARAM wparam, LPARAM, LRESULT& result, DWORD) {
    result = 0;
    if (msg != WM_PAINT) return FALSE;
    ISkinScheme* scheme = Scheme();
    RECT digit;
    // Without the face of "0" there is no pitch: nothing is drawn.
    if (!scheme || !scheme->GetPartRect(Kind(), id_, '0', &digit)) return TRUE;
    const int pitch = digit.right - digit.left;
    HDC hdc = reinterpret_cast<HDC>(wparam);
    int x = 0;
    for (size_t i = 0; i < std::min(text_.size(), kMaxCharacters); ++i, x += pitch)
        scheme->DrawPartTransparentGrid(hdc, Kind(), id_, static_cast<unsigned char>(text_[i]), x, 0, 0, 0);
    return TRUE;
}

}  // namespace Skin
