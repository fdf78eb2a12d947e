// Every write to the settings store, as "key=value" lines in the order the
// store's receivers hear them, while the recorder lives.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "core/event_dispatch.h"

namespace orvo_test {

class SettingsRecorder : public orvo::detail::SimplyEventReceiver<orvo::IConfigSink, orvo::IID_IConfigSink> {
public:
    explicit SettingsRecorder(orvo::IConfig* config) { Advise(config); }
    ~SettingsRecorder() override { Unadvise(); }
    void OnChanged(const wchar_t* key, const wchar_t* value) override {
        sets.push_back(std::wstring(key) + L"=" + value);
    }
    std::vector<std::wstring> sets;
};

}  // namespace orvo_test
