/*
 * Turns check boxes and page reports into text settings: a CheckTable links control ids to keys
 * for loading and reporting, and PendingSettings holds the reported pairs until they are written.
 */
#include "ui/options/option_settings.h"

#include <cwchar>

namespace orvo::ui {

std::wstring ColorSettingText(unsigned color) {
    wchar_t text[64];
    // COLORREF keeps red in the low byte, and no zeros are padded: red 255, green 128, blue 0
    // gives "0x80ff", black gives "0x0".
    swprintf(text, 64, L"0x%x", color);
    return text;
}

void CheckTable::Load(IConfig* config, const std::function<void(int, bool)>& set_check) const {
    for (const CheckEntry& entry : entries_) {
        set_check(entry.control_id, config && config->GetBool(entry.key.c_str()));
    }
}

std::optional<std::pair<std::wstring, std::wstring>> CheckTable::Report(int control_id, CheckState state) const {
    for (const CheckEntry& entry : entries_) {
        if (entry.control_id != control_id) continue;
        switch (state) {
        case CheckState::kChecked: return std::make_pair(entry.key, std::wstring(L"1"));
        case CheckState::kUnchecked: return std::make_pair(entry.key, std::wstring(L"0"));
        case CheckState::kIndeterminate: return std::nullopt;
        }
    }
    return std::nullopt;
}

bool PendingSettings::Set(const std::wstring& key, const std::wstring& value) {
    // Stored before the early return, so a second change is kept although the answer is then
    // false.
    pairs_[key] = value;
    if (modified_) return false;
    modified_ = true;
    return true;
}

void PendingSettings::WriteTo(IConfig* config) {
    if (config) {
        for (const auto& [key, value] : pairs_) config->SetString(key.c_str(), value.c_str());
    }
    modified_ = false;
}

}  // namespace orvo::ui
