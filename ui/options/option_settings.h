// What the options dialog and its pages keep apart from their windows: a
// page's check table (which check box stands for which boolean setting) and
// the dialog's pending settings, written to the store only when the user
// applies them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"

namespace orvo::ui {

enum class CheckState { kUnchecked, kChecked, kIndeterminate };

struct CheckEntry {
    int control_id = 0;
    std::wstring key;
};

// A colour as the lyrics settings keep it: "0x%x" of its COLORREF.
std::wstring ColorSettingText(unsigned color);

class CheckTable {
public:
    void Add(int control_id, std::wstring key) { entries_.push_back({control_id, std::move(key)}); }
    const std::vector<CheckEntry>& entries() const { return entries_; }

    // Gives every box the boolean reading of its key, in table order.
    void Load(IConfig* config, const std::function<void(int control_id, bool checked)>& set_check) const;
    // The change a click on control_id reports: (key, "1") for a checked box,
    // (key, "0") for an unchecked one; nothing for an indeterminate box or a
    // control not in the table. The first entry with the id counts.
    std::optional<std::pair<std::wstring, std::wstring>> Report(int control_id, CheckState state) const;

private:
    std::vector<CheckEntry> entries_;
};

// Changes reported by the pages, the last report of a key winning.
class PendingSettings {
public:
    // True when this change made the settings modified (the first since
    // the last write).
    bool Set(const std::wstring& key, const std::wstring& value);
    bool modified() const { return modified_; }
    const std::map<std::wstring, std::wstring>& pairs() const { return pairs_; }

    // Writes every pair in key order and clears the modified flag. The pairs
    // stay: a later write sends them again.
    void WriteTo(IConfig* config);

private:
    std::map<std::wstring, std::wstring> pairs_;
    bool modified_ = false;
};

}  // namespace orvo::ui
