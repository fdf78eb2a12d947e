// What a loaded theme holds: the style tables of areas and colours keyed by
// SkinKey, the control lists of the skinned windows, the bitmap's name and
// transparent colour, and the cache that holds the bitmap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "skin/cache_dc.h"

namespace Skin {

// Owner in bits 26-31, part in 20-25, state in 16-19, prop in 0-15. Nothing
// is masked: a component wider than its field spills into its neighbour's
// bits, and theme and lookups agree because both compute it this way.
using SkinKey = uint32_t;
constexpr SkinKey MakeSkinKey(int32_t owner, int32_t part, int32_t state, int32_t prop = 0) {
    const uint32_t o = static_cast<uint32_t>(owner), p = static_cast<uint32_t>(part),
                   s = static_cast<uint32_t>(state), q = static_cast<uint32_t>(prop);
    return (((o << 6) | p) << 4 | s) << 16 | q;
}

// Owners the system uses besides the window ids 30 to 35.
constexpr int32_t kButtonClass = 9;
constexpr int32_t kTabClass = 10;

struct AreaRecord {
    platform::RECT rc;  // source rectangle in the theme bitmap
    int16_t step_left = 0;
    int16_t step_right = 0;
    int16_t step_top = 0;
    int16_t step_bottom = 0;
    friend bool operator==(const AreaRecord&, const AreaRecord&) = default;
};

// Areas and colours share one table per style: a later definition under the
// same key replaces an earlier one of either kind.
using StyleEntry = std::variant<AreaRecord, platform::COLORREF>;
using StyleTable = std::unordered_map<SkinKey, StyleEntry>;

inline const AreaRecord* FindArea(const StyleTable& table, SkinKey key) {
    auto it = table.find(key);
    return it == table.end() ? nullptr : std::get_if<AreaRecord>(&it->second);
}
inline std::optional<platform::COLORREF> FindColor(const StyleTable& table, SkinKey key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    if (auto* c = std::get_if<platform::COLORREF>(&it->second)) return *c;
    return std::nullopt;
}

struct ControlRecord {
    int32_t id = -1;
    std::string name;  // caption, UTF-8
    std::string type;  // shape kind or window class name
    std::string tip;   // tooltip, UTF-8
    platform::RECT place;
    uint32_t style = 0;
    int acckey = 0;  // a character, or kAccVirtualKey | a virtual key
};

// The control lists of the skinned windows by theme window id, in file order.
using LayoutMap = std::map<int32_t, std::vector<ControlRecord>>;

constexpr platform::COLORREF kDefaultTransColor = 0x00FF00FF;  // magenta

struct ThemeData {
    // Tables are shared so that schemes bound to them outlive a reload.
    std::map<std::string, std::shared_ptr<StyleTable>> styles;
    std::string image_file;
    std::string change_note;  // sent with the theme-changed broadcast; always empty
    platform::COLORREF transcolor = kDefaultTransColor;
    std::shared_ptr<CCacheDC> cache;
    LayoutMap layouts;
};

}  // namespace Skin
