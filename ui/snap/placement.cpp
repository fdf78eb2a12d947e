/*
 * Converts between a window rectangle and the text of a setting. SaveWindowPlacement fetches the
 * rectangle on screen and hands it to SavePlacementRect, which turns away places not worth keeping
 * and writes the rest; ReadPlacementRect parses the text and fills its output only once all four
 * numbers are in.
 */
#include "ui/snap/placement.h"

#include <locale>
#include <sstream>
#include <string>

#include "base/string_conversions.h"
#include "platform/window/geometry.h"

namespace orvo::ui {

namespace {

// Beyond this, the place is where the system parks minimised windows.
constexpr int kParkedCoordinate = 32000;

}  // namespace

bool ReadPlacementRect(IConfig* config, const wchar_t* key, platform::RECT* out) {
    if (!config || !key || !out) return false;
    const wchar_t* value = config->GetString(key);
    if (!value) return false;
    std::istringstream in(netbase::WideToUtf8(value));
    // The stream would otherwise follow the global locale, whose digit grouping could change how
    // the plain digits from std::to_wstring are read.
    in.imbue(std::locale::classic());
    int l = 0, t = 0, r = 0, b = 0;
    if (!(in >> l >> t >> r >> b)) return false;
    *out = platform::RECT{l, t, r, b};
    return true;
}

void SavePlacementRect(const platform::RECT& rect, IConfig* config, const wchar_t* key) {
    if (!config || !key) return;
    if (rect.left < 0 || rect.top < 0 || rect.left >= kParkedCoordinate || rect.top >= kParkedCoordinate) return;
    const std::wstring text = std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
                              std::to_wstring(rect.right) + L" " + std::to_wstring(rect.bottom);
    config->SetString(key, text.c_str());
}

void SaveWindowPlacement(platform::HWND hwnd, IConfig* config, const wchar_t* key) {
    platform::RECT rect;
    if (!platform::GetWindowRect(hwnd, &rect)) return;
    SavePlacementRect(rect, config, key);
}

}  // namespace orvo::ui
