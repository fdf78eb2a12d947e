// Changed play lists, a changed list registry and changed settings (among
// them the current list and item) are written a few seconds after they
// change, so that a crash, a kill or a power cut costs at most those seconds
// of edits and the next start comes back on the same item; the exit still
// saves everything.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/media_library.h"

namespace orvo {

class ListAutosave {
public:
    using Clock = std::chrono::steady_clock;
    // How long the first change waits for those that follow it, so that a
    // burst of edits is written once.
    static constexpr std::chrono::seconds kDelay{3};

    // Made after the registry was loaded: the registry file as it stands is
    // what counts as written, and so are the settings as they stand.
    ListAutosave(IConfig* config, IMediaLibrary* library);
    ~ListAutosave();
    ListAutosave(const ListAutosave&) = delete;
    ListAutosave& operator=(const ListAutosave&) = delete;

    // One look for changes (from a timer of about a second): the current
    // place is stored in the settings, and the first change seen starts the
    // delay; once it has passed, every list that changed, the registry and
    // the settings file (when they changed) are written together. Returns
    // how many files were written.
    int Poll(Clock::time_point now);

private:
    // Told of every setting set, on any thread.
    class SettingsWatch : public detail::SimplyEventReceiver<IConfigSink, IID_IConfigSink> {
    public:
        void OnChanged(const wchar_t* key, const wchar_t* value) override;
        // True once when a setting the file holds was set since the last call.
        bool TakeChange() { return changed_.exchange(false); }

    private:
        std::atomic<bool> changed_{false};
    };

    bool RegistryChanged(std::string* text);
    bool HasChangedList();
    int WriteChanges();

    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    std::string written_registry_;
    SettingsWatch settings_;
    bool settings_changed_ = false;
    std::optional<Clock::time_point> first_change_;
};

}  // namespace orvo
