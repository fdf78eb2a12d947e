/*
 * Keeps the process's play lists in order with one current index, and links lists, their files and
 * the event receivers. Changes to the collection are made under mutex_ and told to receivers once
 * it is free; a list reports its own changes through FireListEvent, which Notify passes on.
 * Loading and saving turn a list's file name into a full path and leave the reading or writing to
 * the list. Tags come from the player service or from one shared tag reader with its own lock.
 */
#include "core/media_library.h"

#include <atomic>
#include <deque>
#include <memory>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/event_dispatch.h"
#include "core/item_info.h"
#include "core/shared_instance.h"
#include "engine/tag_reader.h"

namespace orvo {

namespace detail {

namespace {
std::atomic<PlayingQuery> playing_query{nullptr};
}  // namespace

void SetPlayingQuery(PlayingQuery query) { playing_query.store(query); }

// The library never calls a list or a receiver while it holds its own lock:
// lists call the library (to fire events) while holding theirs.
class MediaLibrary : public IMediaLibrary, public IEventDispatcherImpl<IMediaNotify, IID_IMediaNotify> {
public:
    ~MediaLibrary() override = default;
    void FinalRelease();

    unsigned GetCount() override {
        std::lock_guard lock(mutex_);
        return static_cast<unsigned>(lists_.size());
    }

    HRESULT GetList(int index, IMediaList** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        ComPtr<IMediaList> list = ListAt(index);
        if (!list) return E_FAIL;
        *out = list.Detach();
        return S_OK;
    }

    // Swaps one list for another at the same position. `previous` holds the old list until the
    // event has been told, so its last reference is never dropped under the lock; `old`, when
    // given, gets a reference of its own.
    HRESULT SetList(int index, IMediaList* list, IMediaList** old) override {
        if (!list) return E_INVALIDARG;
        ComPtr<IMediaList> previous;
        {
            std::lock_guard lock(mutex_);
            if (index < 0 || static_cast<size_t>(index) >= lists_.size()) return E_FAIL;
            previous = std::exchange(lists_[static_cast<size_t>(index)], ComPtr<IMediaList>(list));
        }
        if (old) *old = ComPtr<IMediaList>(previous).Detach();
        FireLibraryEvent(kLibraryListReplaced, list, previous.get());
        return S_OK;
    }

    HRESULT AddList(IMediaList* list) override {
        if (!list) return S_OK;
        {
            std::lock_guard lock(mutex_);
            lists_.emplace_back(list);
        }
        // Done with the lock free, because NewFileName takes it again, and before the event, so
        // receivers see the list with its file name.
        if (!*list->GetFileName()) {
            const std::wstring name = NewFileName();
            list->SetFileName(name.c_str());
        }
        FireLibraryEvent(kLibraryListAdded, list, nullptr);
        return S_OK;
    }

    HRESULT RemoveList(IMediaList* list) override {
        const int index = IndexOf(list);
        if (index < 0) return S_FALSE;
        std::filesystem::path file;
        if (ResolvePath(list, &file) == S_OK) {
            std::error_code ignored;  // a missing file is no error
            std::filesystem::remove(file, ignored);
        }
        ComPtr<IMediaList> removed;
        {
            std::lock_guard lock(mutex_);
            // Searched again because the lock was free while the file was deleted, and the earlier
            // index may no longer hold.
            const auto it = std::find(lists_.begin(), lists_.end(), list);
            if (it == lists_.end()) return S_FALSE;
            const int position = static_cast<int>(it - lists_.begin());
            // Keeps the index on the same list when one before it goes: with 3 current, removing
            // position 1 leaves 2.
            if (current_ != -1 && position < current_) --current_;
            removed = *it;
            lists_.erase(it);
        }
        FireLibraryEvent(kLibraryListRemoved, list, nullptr);
        return S_FALSE;
    }

    int GetCurrentIndex() override {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // An index of -1 selects no list. Old and new are looked up under one lock so the event names
    // a matching pair; either may be null, for -1 or for an old index past the end.
    HRESULT SetCurrentIndex(int index) override {
        ComPtr<IMediaList> now, before;
        {
            std::lock_guard lock(mutex_);
            if (index != -1 && (index < 0 || static_cast<size_t>(index) >= lists_.size())) return E_UNEXPECTED;
            const int old = std::exchange(current_, index);
            now = ListAtLocked(index);
            before = ListAtLocked(old);
        }
        FireLibraryEvent(kLibraryCurrentChanged, now.get(), before.get());
        return S_OK;
    }

    // S_FALSE passes SUCCEEDED, so callers must compare with S_OK or check the pointer to learn
    // that there is no current list.
    HRESULT GetCurrentList(IMediaList** out) override {
        if (!out) return S_FALSE;
        *out = nullptr;
        ComPtr<IMediaList> list = CurrentList();
        if (!list) return S_FALSE;
        *out = list.Detach();
        return S_OK;
    }

    HRESULT SetCurrentList(IMediaList* list) override {
        const int index = IndexOf(list);
        return index < 0 ? S_FALSE : SetCurrentIndex(index);
    }

    HRESULT LoadList(IMediaList* list) override {
        if (!list) return E_INVALIDARG;
        std::filesystem::path file;
        const HRESULT hr = ResolvePath(list, &file);
        if (FAILED(hr)) return hr;
        std::error_code error;
        if (std::filesystem::exists(file, error)) return list->Load(netbase::Utf8ToWide(file.string()).c_str());
        // A list with no file yet must count as loaded, or SaveAll would pass over it and items
        // added later would not be written.
        list->MarkLoaded();
        return S_OK;
    }

    HRESULT SaveList(IMediaList* list, int flag) override {
        if (!list) return E_INVALIDARG;
        std::filesystem::path file;
        const HRESULT hr = ResolvePath(list, &file);
        if (FAILED(hr)) return hr;
        return list->Save(netbase::Utf8ToWide(file.string()).c_str(), flag);
    }

    // Every list is tried; the first failure is the answer, so a caller can
    // tell the user (the lists that failed are the ones still modified).
    HRESULT SaveAll(int flag) override {
        HRESULT result = S_OK;
        for (const auto& list : Snapshot()) {
            // An unloaded list may lack the items in its file, so saving it could overwrite them
            // with less.
            if (!list->IsModified() || !list->IsLoaded()) continue;
            const HRESULT hr = SaveList(list.get(), flag);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        }
        return result;
    }

    HRESULT FindList(const wchar_t* name, int type, IMediaList** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!name) return S_FALSE;
        for (const auto& list : Snapshot()) {
            if (list->GetType() == type && std::wstring_view(list->GetName()) == name) {
                *out = ComPtr<IMediaList>(list).Detach();
                return S_OK;
            }
        }
        return S_FALSE;
    }

    // The playing item comes from the player service, which has its file
    // open; any other local file from the tag reader.
    HRESULT ReadMediaInfo(IMedia* item, MediaFormat* format) override {
        if (!item) return E_INVALIDARG;
        std::lock_guard hold(reader_mutex_);
        if (!reader_) {
            auto reader = std::make_unique<engine::tag_reader>();
            // A reader that cannot start is not kept, so the next call tries again.
            if (!reader->init()) return S_FALSE;
            reader_ = std::move(reader);
        }
        if (const PlayingQuery query = playing_query.load()) {
            ComPtr<IMedia> playing;
            ComPtr<IPlayer> player;
            query(&playing, &player);
            // The file is not opened here for the playing item, even when the player has nothing
            // to give: a closed player means E_PENDING. `state` starts as kPlayClosed, so a
            // GetState that leaves it alone counts as closed.
            if (playing && player && playing->IsSameAs(item)) {
                int state = kPlayClosed;
                player->GetState(&state);
                return state != kPlayClosed ? player->GetMediaInfo(item, format) : E_PENDING;
            }
        }
        if (!*item->GetPath()) return E_PENDING;
        const std::string path = netbase::WideToUtf8(item->GetPath());
        if (!reader_->open(path.c_str())) {
            reader_->close();
            // The reader knows fewer formats than the player: only a file
            // that is not there is an error; a failed play marks the rest.
            std::error_code ignored;
            if (!std::filesystem::exists(path, ignored)) item->SetProperty(L"error", L"1");
            return S_FALSE;
        }
        const TagLookup tag = [this](const char* name) { return reader_->get_tag(name); };
        // Asked once, before the tags are copied, so tags and duration follow the same answer even
        // if copying alters the flag. An entry that was ready keeps both and only its format is
        // read.
        const bool ready = item->IsReady();
        if (!ready) CopyItemTags(item, tag);
        engine::media_info info{};
        if (reader_->get_format(&info)) {
            if (!ready) SetItemDuration(item, info.length);
            // `tag` reads from the open file, so this must come before close().
            if (format) FillMediaFormat(info, tag, format);
        }
        reader_->close();
        return S_OK;
    }

    HRESULT RefreshItem(IMediaList* list, int index, MediaFormat* format) override {
        if (!list) return S_FALSE;
        ComPtr<IMedia> item;
        if (list->GetItem(index, item.put()) != S_OK || !item) return S_FALSE;
        const HRESULT hr = ReadMediaInfo(item.get(), format);
        // S_FALSE passes this test too, so receivers also hear of an item whose missing file has
        // just set its error flag; after E_PENDING nothing is told.
        if (SUCCEEDED(hr)) Notify(IndexOf(list), kListChanged, index, -1, -1);
        return hr;
    }

    HRESULT FireListEvent(IMediaList* list, int code, int a, int b, int c) override {
        const int index = IndexOf(list);
        if (index < 0) return E_INVALIDARG;
        Notify(index, code, a, b, c);
        return S_OK;
    }

    // Marks the current list modified whatever `item` is; the event is sent only with a flag set
    // and when `item` matches the entry at the list's own current index.
    HRESULT TouchCurrentItem(IMedia* item, int flag) override {
        ComPtr<IMediaList> list = CurrentList();
        if (!list) return S_OK;
        list->MarkModified();
        if (!flag || !item) return S_OK;
        const int current = list->GetCurrentIndex();
        ComPtr<IMedia> playing;
        if (list->GetItem(current, playing.put()) == S_OK && playing->IsSameAs(item))
            Notify(IndexOf(list.get()), kListChanged, current, -1, -1);
        return S_OK;
    }

    // A list event to every receiver: OnListEvent, and right after it
    // OnCurrentListEvent when the list is the current one. Index -1 stands
    // for the current list.
    void Notify(int index, int code, int a, int b, int c) {
        ComPtr<IMediaList> list, current;
        {
            // Both lists are fixed before anyone is told, so a receiver that changes the current
            // list does not alter which calls the later receivers get. The references keep both
            // alive meanwhile.
            std::lock_guard lock(mutex_);
            if (index == -1) index = current_;
            list = ListAtLocked(index);
            current = ListAtLocked(current_);
        }
        if (!list) return;
        const bool is_current = current && current->IsSame(list.get());
        IMediaList* raw = list.get();
        NotifyAll([&](IMediaNotify* sink) {
            sink->OnListEvent(code, raw, a, b, c);
            if (is_current) sink->OnCurrentListEvent(code, raw, a, b);
        });
        // A list sets its own flag when items are added, inserted or removed, but does not see an
        // item's fields change, so that is marked here.
        if (code == kListChanged) list->MarkModified();
    }

    void* FindInterface(REFIID iid) {
        if (iid == IID_IMediaLibrary || iid == IID_IUnknown) return static_cast<IMediaLibrary*>(this);
        if (iid == IID_IEventDispatcher) return static_cast<IEventDispatcher*>(this);
        return nullptr;
    }

private:
    // The caller holds mutex_, which is not recursive: locked code must use this and not ListAt.
    // An index out of range, -1 included, gives null.
    ComPtr<IMediaList> ListAtLocked(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= lists_.size()) return nullptr;
        return lists_[static_cast<size_t>(index)];
    }
    ComPtr<IMediaList> ListAt(int index) {
        std::lock_guard lock(mutex_);
        return ListAtLocked(index);
    }
    ComPtr<IMediaList> CurrentList() {
        std::lock_guard lock(mutex_);
        return ListAtLocked(current_);
    }
    int IndexOf(IMediaList* list) {
        if (!list) return -1;
        std::lock_guard lock(mutex_);
        const auto it = std::find(lists_.begin(), lists_.end(), list);
        return it == lists_.end() ? -1 : static_cast<int>(it - lists_.begin());
    }
    std::vector<ComPtr<IMediaList>> Snapshot() {
        std::lock_guard lock(mutex_);
        return {lists_.begin(), lists_.end()};
    }

    void FireLibraryEvent(int code, IMediaList* list, IMediaList* other) {
        NotifyAll([&](IMediaNotify* sink) { sink->OnLibraryEvent(code, list, other); });
    }

    static HRESULT DataFolder(std::filesystem::path* folder) {
        ComPtr<IConfig> config;
        const HRESULT hr = GetConfig(config.put());
        if (FAILED(hr)) return hr;
        const wchar_t* data = config->GetString(L"run.data");
        *folder = netbase::WideToUtf8(data ? data : L"");
        return S_OK;
    }

    // A relative file name is taken under the data folder.
    static HRESULT ResolvePath(IMediaList* list, std::filesystem::path* file) {
        // With a data folder of /data, list3.m3u becomes /data/list3.m3u, while /music/a.m3u is
        // used as it is.
        const std::string name = netbase::WideToUtf8(list->GetFileName());
        if (!name.empty() && name.front() == '/') {
            *file = name;
            return S_OK;
        }
        std::filesystem::path folder;
        const HRESULT hr = DataFolder(&folder);
        if (FAILED(hr)) return hr;
        *file = folder / name;
        return S_OK;
    }

    // "list<n>.m3u" from a counter that starts at the number of lists; names
    // present in the data folder or held by a list of the library are passed
    // over, so two lists never share a file.
    std::wstring NewFileName() {
        std::filesystem::path folder;
        DataFolder(&folder);
        std::vector<std::wstring> taken;
        // Collected before locking: Snapshot takes mutex_ itself, and GetFileName takes the list's
        // own lock.
        for (const auto& list : Snapshot()) taken.emplace_back(list->GetFileName());
        std::lock_guard lock(mutex_);
        // AddList has already put the new list in, so the first count includes it: with three
        // lists held, list3.m3u is tried first, then list4.m3u if that is taken.
        if (next_file_number_ < 0) next_file_number_ = static_cast<int>(lists_.size());
        for (;;) {
            const std::wstring name = L"list" + std::to_wstring(next_file_number_++) + L".m3u";
            std::error_code error;
            if (std::filesystem::exists(folder / netbase::WideToUtf8(name), error)) continue;
            if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
            return name;
        }
    }

    std::mutex mutex_;
    std::deque<ComPtr<IMediaList>> lists_;
    // One file at a time: items are also read from threads other than the UI's.
    std::mutex reader_mutex_;
    std::unique_ptr<engine::tag_reader> reader_;  // made on first use
    // Starting at 0 makes the first list added the current one without a SetCurrentIndex; while
    // the library is empty, lookups give null.
    int current_ = 0;
    static inline int next_file_number_ = -1;  // kept for the whole process
};

}  // namespace detail

namespace {

detail::SharedInstance<detail::MediaLibrary>& Accessor() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static auto* accessor = new detail::SharedInstance<detail::MediaLibrary>;
    return *accessor;
}

}  // namespace

void detail::MediaLibrary::FinalRelease() { Accessor().Forget(this); }

HRESULT GetMediaLibrary(IMediaLibrary** out) { return Accessor().Get(IID_IMediaLibrary, out); }

}  // namespace orvo
