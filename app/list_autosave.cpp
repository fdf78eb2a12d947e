#include "app/list_autosave.h"

#include <cwchar>

#include "app/list_registry.h"
#include "base/string_conversions.h"
#include "core/media_list.h"
#include "platform/file_contents.h"

namespace orvo {

namespace {

// A list whose items a save would write: loaded (an unloaded one has not
// read its file) and changed since.
bool NeedsSave(IMediaList* list) { return list->IsModified() && list->IsLoaded(); }

// The settings file under "run.data".
std::string SettingsPath(IConfig* config) {
    const wchar_t* data = config->GetString(L"run.data");
    return netbase::WideToUtf8(data ? data : L"") + "/orvo.ini";
}

}  // namespace

void ListAutosave::SettingsWatch::OnChanged(const wchar_t* key, const wchar_t*) {
    // The run's own keys are never written.
    if (key && !std::wcsstr(key, L"run.")) changed_ = true;
}

ListAutosave::ListAutosave(IConfig* config, IMediaLibrary* library)
    : config_(ComPtr<IConfig>(config)), library_(ComPtr<IMediaLibrary>(library)) {
    platform::ReadFileContents(ListRegistryPath(config), &written_registry_);
    settings_.Advise(config);
}

ListAutosave::~ListAutosave() { settings_.Unadvise(); }

int ListAutosave::Poll(Clock::time_point now) {
    StoreCurrentPlace(config_.get(), library_.get());
    if (settings_.TakeChange()) settings_changed_ = true;
    std::string text;
    if (!first_change_) {
        if (!settings_changed_ && !HasChangedList() && !RegistryChanged(&text)) return 0;
        first_change_ = now;
    }
    if (now - *first_change_ < kDelay) return 0;
    first_change_.reset();
    return WriteChanges();
}

bool ListAutosave::RegistryChanged(std::string* text) {
    *text = ListRegistryText(library_.get());
    return !text->empty() && *text != written_registry_;
}

bool ListAutosave::HasChangedList() {
    for (unsigned i = 0; i < library_->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library_->GetList(static_cast<int>(i), list.put())) && list && NeedsSave(list.get()))
            return true;
    }
    return false;
}

// A failed write leaves the change in place, so a later look tries again.
int ListAutosave::WriteChanges() {
    int written = 0;
    for (unsigned i = 0; i < library_->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (FAILED(library_->GetList(static_cast<int>(i), list.put())) || !list || !NeedsSave(list.get())) continue;
        if (SUCCEEDED(library_->SaveList(list.get(), 1))) ++written;
    }
    std::string text;
    if (RegistryChanged(&text) && WriteListRegistry(config_.get(), text)) {
        written_registry_ = text;
        ++written;
    }
    // Written whole through a temporary file, so a kill leaves the old one.
    if (settings_changed_ && SUCCEEDED(config_->Save(netbase::Utf8ToWide(SettingsPath(config_.get())).c_str()))) {
        settings_changed_ = false;
        ++written;
    }
    return written;
}

}  // namespace orvo
