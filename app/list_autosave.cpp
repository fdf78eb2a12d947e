#include "app/list_autosave.h"

#include "app/list_registry.h"
#include "core/media_list.h"
#include "platform/file_contents.h"

namespace orvo {

namespace {

// A list whose items a save would write: loaded (an unloaded one has not
// read its file) and changed since.
bool NeedsSave(IMediaList* list) { return list->IsModified() && list->IsLoaded(); }

}  // namespace

ListAutosave::ListAutosave(IConfig* config, IMediaLibrary* library)
    : config_(ComPtr<IConfig>(config)), library_(ComPtr<IMediaLibrary>(library)) {
    platform::ReadFileContents(ListRegistryPath(config), &written_registry_);
}

int ListAutosave::Poll(Clock::time_point now) {
    std::string text;
    if (!first_change_) {
        if (!HasChangedList() && !RegistryChanged(&text)) return 0;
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
    return written;
}

}  // namespace orvo
