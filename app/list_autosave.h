// Changed play lists and a changed list registry are written a few seconds
// after they change, so that a crash, a kill or a power cut costs at most
// those seconds of list edits; the exit still saves everything.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/config.h"
#include "core/media_library.h"

namespace orvo {

class ListAutosave {
public:
    using Clock = std::chrono::steady_clock;
    // How long the first change waits for those that follow it, so that a
    // burst of edits is written once.
    static constexpr std::chrono::seconds kDelay{3};

    // Made after the registry was loaded: the registry file as it stands is
    // what counts as written.
    ListAutosave(IConfig* config, IMediaLibrary* library);

    // One look for changes (from a timer of about a second): the first change
    // seen starts the delay; once it has passed, every list that changed and
    // the registry (when it changed) are written together. Returns how many
    // files were written.
    int Poll(Clock::time_point now);

private:
    bool RegistryChanged(std::string* text);
    bool HasChangedList();
    int WriteChanges();

    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    std::string written_registry_;
    std::optional<Clock::time_point> first_change_;
};

}  // namespace orvo
