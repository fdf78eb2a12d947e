#include "core/media_list.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "core/list_file.h"
#include "core/media_library.h"
#include "platform/file_contents.h"

namespace orvo {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A uniform pick in [0, n).
int RandomBelow(int n) {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

bool AllowRepeat() {
    ComPtr<IConfig> config;
    return SUCCEEDED(GetConfig(config.put())) && config->GetBool(L"ml.allow-repeat");
}

}  // namespace

HRESULT MediaList::SetUserValue(int value) {
    Guard lock(lock_);
    user_value_ = value;
    return S_OK;
}

int MediaList::GetUserValue() {
    Guard lock(lock_);
    return user_value_;
}

HRESULT MediaList::SetName(const wchar_t* name) {
    Guard lock(lock_);
    if (name) name_ = name;
    return S_OK;
}

const wchar_t* MediaList::GetName() {
    Guard lock(lock_);
    return name_.c_str();
}

HRESULT MediaList::SetId(const wchar_t* id) {
    if (!id) return E_INVALIDARG;
    Guard lock(lock_);
    id_ = id;
    return S_OK;
}

const wchar_t* MediaList::GetId() {
    Guard lock(lock_);
    return id_.c_str();
}

HRESULT MediaList::SetFileName(const wchar_t* name) {
    if (!name) return E_INVALIDARG;
    Guard lock(lock_);
    file_name_ = name;
    return S_OK;
}

const wchar_t* MediaList::GetFileName() {
    Guard lock(lock_);
    return file_name_.c_str();
}

bool MediaList::IsLoaded() {
    Guard lock(lock_);
    return loaded_;
}

bool MediaList::IsModified() {
    Guard lock(lock_);
    return modified_;
}

HRESULT MediaList::Load(const wchar_t* path) {
    if (!path) return E_INVALIDARG;
    Guard lock(lock_);
    loaded_ = true;
    modified_ = false;
    std::string bytes;
    if (!platform::ReadFileContents(netbase::WideToUtf8(path), &bytes)) return S_FALSE;
    // The download list is rebuilt by the download manager, never from its file.
    if (type_ == kDownloadList) return S_OK;
    DropIndex();  // made again when an append needs it
    const bool allow_repeat = AllowRepeat();
    // The append rule, with the paths and URLs held in sets rather than
    // walking the list for every line: lists run to many thousands of items.
    // The views stay valid: the items live in the list and are not changed here.
    std::unordered_set<std::wstring_view> paths, urls;
    auto note = [&](IMedia* item) {
        if (*item->GetPath()) paths.insert(item->GetPath());
        if (*item->GetUrl()) urls.insert(item->GetUrl());
    };
    if (!allow_repeat)
        for (const auto& item : items_) note(item.get());
    bool damaged = false;
    std::vector<ListFileEntry> entries = ParseListFile(bytes, &damaged);
    // The list is written back in the form it reads: what that would lose
    // stays in a copy beside it.
    if (damaged) platform::KeepFirstCopy(netbase::WideToUtf8(path) + ".broken", bytes);
    for (ListFileEntry& entry : entries) {
        // As the items will compare them: up to the first zero.
        const std::wstring_view path = entry.path.c_str(), url = entry.url.c_str();
        if (!allow_repeat && ((!path.empty() && paths.count(path)) || (!url.empty() && urls.count(url)))) continue;
        ComPtr<IMedia> item;
        if (FAILED(CreateMedia(item.put()))) continue;
        ComPtr<Media> media = MediaOf(item.get());
        media->path = std::move(entry.path);
        media->title = std::move(entry.title);
        media->artist = std::move(entry.artist);
        media->album = std::move(entry.album);
        media->lrcfile = std::move(entry.lrcfile);
        media->url = std::move(entry.url);
        media->duration = entry.duration;
        media->id = entry.id;
        media->ready = !media->artist.empty() && !media->title.empty();
        modified_ = true;
        items_.push_back(item);
        if (!allow_repeat) note(item.get());
    }
    return S_OK;
}

HRESULT MediaList::Save(const wchar_t* path, int /*flag*/) {
    if (!path) return E_INVALIDARG;
    Guard lock(lock_);
    std::string bytes;
    for (const auto& item : items_) {
        ListFileEntry entry;
        entry.path = item->GetPath();
        entry.title = item->GetTitle();
        entry.artist = item->GetArtist();
        entry.album = item->GetAlbum();
        entry.lrcfile = item->GetLrcFile();
        entry.url = item->GetUrl();
        // The stored duration, not the whole seconds GetDuration gives.
        ComPtr<Media> media = MediaOf(item.get());
        entry.duration = media ? media->duration : item->GetDuration();
        entry.id = item->GetId();
        bytes += FormatListLine(entry);
    }
    if (!platform::ReplaceFileContents(netbase::WideToUtf8(path), bytes)) return E_FAIL;
    modified_ = false;
    return S_OK;
}

int MediaList::GetType() {
    Guard lock(lock_);
    return type_;
}

HRESULT MediaList::SetType(int type) {
    Guard lock(lock_);
    type_ = type;
    return S_OK;
}

unsigned MediaList::GetCount() {
    Guard lock(lock_);
    return static_cast<unsigned>(items_.size());
}

HRESULT MediaList::GetItem(int index, IMedia** out) {
    if (!out) return E_POINTER;
    Guard lock(lock_);
    *out = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_FAIL;
    *out = items_[static_cast<size_t>(index)].get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT MediaList::SetItem(int index, IMedia* item) {
    if (!item) return E_INVALIDARG;
    Guard lock(lock_);
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_UNEXPECTED;
    DropIndex();
    items_[static_cast<size_t>(index)] = ComPtr<IMedia>(item);
    return S_OK;
}

int MediaList::GetCurrentIndex() {
    Guard lock(lock_);
    return current_;
}

HRESULT MediaList::SetCurrentIndex(int index) {
    int old;
    {
        Guard lock(lock_);
        if (index != -1 && (index < 0 || static_cast<size_t>(index) >= items_.size())) return E_UNEXPECTED;
        old = std::exchange(current_, index);
    }
    Fire(kListCurrentChanged, index, old, -1);
    return S_OK;
}

HRESULT MediaList::SetCurrentIndexQuiet(int index) {
    Guard lock(lock_);
    current_ = index;
    return S_OK;
}

// The playable items (error flag clear) are found by scanning from the
// current one rather than collected on every call, so that a step costs a
// constant time however long the list is, save for the unplayable items it
// passes over.
int MediaList::NextIndex(int order) {
    Guard lock(lock_);
    const int count = static_cast<int>(items_.size());
    if (count == 0 || order == kPlaySingle) return -1;
    auto playable = [this](int i) { return !items_[static_cast<size_t>(i)]->IsError(); };
    // The first playable index after `from` (-1 for the list's start), or -1.
    auto playable_after = [&](int from) -> int {
        for (int i = from + 1; i < count; ++i)
            if (playable(i)) return i;
        return -1;
    };
    // With no current item (-1) no index counts as after it.
    const int after_current = current_ == -1 ? -1 : playable_after(std::max(current_, -1));
    // When nothing is playable every order gives -1.
    const bool any = after_current != -1 || (current_ >= 0 && current_ < count && playable(current_)) ||
                     playable_after(-1) != -1;
    if (!any) return -1;
    switch (order) {
        case kPlayRepeatOne:
            return current_;
        case kPlayLoop:
            return after_current == -1 ? playable_after(-1) : after_current;
        case kPlayInOrder:
            return after_current;
        case kPlayRandom: {
            // Uniform over the playable items but the current one (or the
            // only one): draws over the whole list, rejecting the others,
            // and collects the playable items only when draws keep missing.
            for (int tries = 0; tries < 64; ++tries) {
                const int pick = RandomBelow(count);
                if (pick != current_ && playable(pick)) return pick;
            }
            std::vector<int> collected;
            for (int i = 0; i < count; ++i)
                if (playable(i)) collected.push_back(i);
            const int n = static_cast<int>(collected.size());
            int pick;
            do {
                pick = collected[static_cast<size_t>(RandomBelow(n))];
            } while (pick == current_ && n > 1);
            return pick;
        }
        default:
            return current_;
    }
}

int MediaList::PrevIndex(int order) {
    Guard lock(lock_);
    const int count = static_cast<int>(items_.size());
    if (count == 0) return -1;
    switch (order) {
        case kPlaySingle:
            return -1;
        case kPlayRepeatOne:
            return current_;
        case kPlayLoop:
            return current_ - 1 < 0 ? count - 1 : current_ - 1;
        case kPlayInOrder:
            return current_ - 1 < 0 ? -1 : current_ - 1;
        case kPlayRandom: {
            int pick;
            do {
                pick = RandomBelow(count);
            } while (pick == current_ && count > 1);
            return pick;
        }
        default:
            return current_;
    }
}

namespace {

size_t KeyHash(std::wstring_view key) { return std::hash<std::wstring_view>{}(key); }

// Whether an item filed under the key's hash still has that key.
bool Holds(const std::unordered_multimap<size_t, IMedia*>& index, std::wstring_view key,
           const wchar_t* (IMedia::*get)()) {
    const auto [first, last] = index.equal_range(KeyHash(key));
    return std::any_of(first, last, [&](const auto& entry) { return key == (entry.second->*get)(); });
}

}  // namespace

void MediaList::IndexItem(IMedia* item) {
    if (!index_ready_) return;
    if (*item->GetPath()) paths_index_.emplace(KeyHash(item->GetPath()), item);
    if (*item->GetUrl()) urls_index_.emplace(KeyHash(item->GetUrl()), item);
}

void MediaList::DropIndex() {
    if (!index_ready_) return;
    index_ready_ = false;
    // Fresh maps: clearing keeps every bucket, and a list emptied item by
    // item would walk them all each time.
    paths_index_ = {};
    urls_index_ = {};
}

bool MediaList::IsDuplicate(IMedia* item) {
    if (!index_ready_) {
        index_ready_ = true;
        for (const auto& existing : items_) IndexItem(existing.get());
    }
    const std::wstring_view path = item->GetPath(), url = item->GetUrl();
    return (!path.empty() && Holds(paths_index_, path, &IMedia::GetPath)) ||
           (!url.empty() && Holds(urls_index_, url, &IMedia::GetUrl));
}

bool MediaList::AppendByRule(IMedia* item, bool allow_repeat) {
    Guard lock(lock_);
    if (!allow_repeat && IsDuplicate(item)) return false;
    modified_ = true;
    items_.emplace_back(item);
    IndexItem(item);
    return true;
}

HRESULT MediaList::Append(IMedia* item) {
    if (!item) return E_INVALIDARG;
    Guard lock(lock_);
    AppendByRule(item, AllowRepeat());
    // Told also when the item was a duplicate, with the unchanged count.
    Fire(kListAdded, static_cast<int>(items_.size()), -1, -1);
    return S_OK;
}

HRESULT MediaList::AppendPath(const wchar_t* path) {
    if (!path) return E_INVALIDARG;
    ComPtr<IMedia> item;
    const HRESULT hr = CreateMedia(item.put());
    if (FAILED(hr)) return hr;
    item->SetProperty(L"path", path);
    Guard lock(lock_);
    AppendByRule(item.get(), AllowRepeat());
    Fire(kListAdded, static_cast<int>(items_.size()), -1, -1);
    return hr;
}

HRESULT MediaList::RemoveAt(int index) {
    Guard lock(lock_);
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
    modified_ = true;
    if (current_ != -1) {
        if (index < current_) --current_;
        else if (index == current_) current_ = -1;
    }
    // Told while the item is still in the list. A receiver may change the
    // list meanwhile, so the item is then found again by itself, not by the
    // index it had.
    const ComPtr<IMedia> item = items_[static_cast<size_t>(index)];
    Fire(kListRemoved, index, -1, -1);
    auto it = static_cast<size_t>(index) < items_.size() && items_[static_cast<size_t>(index)] == item
                  ? items_.begin() + index
                  : std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) {
        DropIndex();
        items_.erase(it);
    }
    return S_OK;
}

HRESULT MediaList::RemoveItem(IMedia* item) {
    if (!item) return E_INVALIDARG;
    Guard lock(lock_);
    const auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& entry) { return entry.get() == item; });
    if (it == items_.end()) return E_INVALIDARG;
    return RemoveAt(static_cast<int>(it - items_.begin()));
}

HRESULT MediaList::InsertAt(IMedia* item, int index) {
    if (!item) return E_INVALIDARG;
    Guard lock(lock_);
    if (index < 0 || static_cast<size_t>(index) > items_.size()) return E_INVALIDARG;
    modified_ = true;
    items_.emplace(items_.begin() + index, item);
    IndexItem(item);
    if (current_ != -1 && index <= current_) ++current_;
    Fire(kListInserted, index, -1, -1);
    return S_OK;
}

HRESULT MediaList::MarkModified() {
    Guard lock(lock_);
    modified_ = true;
    return S_OK;
}

HRESULT MediaList::SetModified() { return MarkModified(); }

HRESULT MediaList::MarkLoaded() {
    Guard lock(lock_);
    loaded_ = true;
    return S_OK;
}

HRESULT MediaList::Unload() {
    Guard lock(lock_);
    if (modified_) {
        ComPtr<IMediaLibrary> library;
        if (FAILED(GetMediaLibrary(library.put())) || FAILED(library->SaveList(this, 1))) return S_FALSE;
    }
    DropIndex();
    items_.clear();
    loaded_ = false;
    return S_OK;
}

HRESULT MediaList::RemoveAll() {
    Guard lock(lock_);
    while (!items_.empty()) RemoveAt(0);
    return S_OK;
}

void MediaList::Fire(int code, int a, int b, int c) {
    ComPtr<IMediaLibrary> library;
    if (SUCCEEDED(GetMediaLibrary(library.put()))) library->FireListEvent(this, code, a, b, c);
}

void* MediaList::FindInterface(REFIID iid) {
    if (iid == IID_IMediaList || iid == IID_IUnknown) return static_cast<IMediaList*>(this);
    return nullptr;
}

HRESULT CreateMediaList(IMediaList** out) { return platform::CreateInstance<MediaList>(IID_IMediaList, out); }

std::wstring ListNameCopy(IMediaList* list) {
    if (auto* own = dynamic_cast<MediaList*>(list)) {
        std::lock_guard<std::recursive_mutex> lock(own->Lock());
        return own->GetName();
    }
    return list->GetName();
}

// --- the download manager's reports (download list only) ---

namespace {

// The user's favourites: the last user list of that name in the library.
ComPtr<IMediaList> FindFavourites() {
    ComPtr<IMediaLibrary> library;
    if (FAILED(GetMediaLibrary(library.put())) || !library) return {};
    ComPtr<IMediaList> found;
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (FAILED(library->GetList(static_cast<int>(i), list.put())) || !list) continue;
        if (list->GetType() == kUserList && std::wstring_view(list->GetName()) == kFavouritesListName) found = list;
    }
    return found;
}

// Numbers in item properties never follow the user's locale.
std::wstring DecimalText(int64_t value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::wstring(buffer, end);
}

std::wstring FixedText(float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return L"0.000000";
    return std::wstring(buffer, result.ptr);
}

}  // namespace

int MediaList::FindByTaskId(const std::string& url, IMedia** item) {
    Guard lock(lock_);
    const std::wstring wide = netbase::Utf8ToWide(url);
    for (size_t i = 0; i < items_.size(); ++i) {
        const wchar_t* item_url = items_[i]->GetUrl();
        if (!item_url || wide != item_url) continue;
        if (item) {
            *item = items_[i].get();
            (*item)->AddRef();
        }
        return static_cast<int>(i);
    }
    if (item) *item = nullptr;
    return -1;
}

void MediaList::UpdateTaskItem(const std::string& url, const std::function<void(int, IMedia*)>& change) {
    Guard lock(lock_);
    ComPtr<IMedia> item;
    const int index = FindByTaskId(url, item.put());
    if (index >= 0) change(index, item.get());
}

void MediaList::OnDownloadSize(std::string url, int64_t size) {
    UpdateTaskItem(url, [size](int index, IMedia* item) {
        item->SetProperty(L"size", DecimalText(size).c_str());
        DownloadSizeSignal(index, size);
    });
}

void MediaList::OnDownloadPercent(std::string url, float percent) {
    UpdateTaskItem(url, [percent](int index, IMedia* item) {
        item->SetProperty(L"percent", FixedText(percent).c_str());
        DownloadPercentSignal(index, percent);
    });
}

void MediaList::OnDownloadState(std::string url, int state) {
    UpdateTaskItem(url, [this, state](int index, IMedia* item) {
        item->SetProperty(L"state", DecimalText(state).c_str());
        // Without a favourites list the finished item stays here, still told,
        // so its row shows it done.
        if (state == kDownloadDone && MoveToFavourites(item)) RemoveAt(index);
        DownloadStateSignal(index, state);
    });
}

bool MediaList::MoveToFavourites(IMedia* item) {
    ComPtr<IMediaList> favourites = FindFavourites();
    if (!favourites) return false;
    ComPtr<IMedia> copy = CopyAsReadyEntry(item);
    if (!copy) return false;
    if (!favourites->IsLoaded()) {
        ComPtr<IMediaLibrary> library;
        if (SUCCEEDED(GetMediaLibrary(library.put())) && library) library->LoadList(favourites.get());
    }
    favourites->Append(copy.get());
    return true;
}

}  // namespace orvo
