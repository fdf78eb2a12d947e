// One play list: ordered items with a current index, the five play orders,
// the duplicate rule, list events (delivered through the media library) and
// the list file.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/sigslot.h"
#include "core/media.h"
#include "core/service.h"

namespace orvo {

enum MediaListType { kUserList = 0, kWebList = 1, kSearchResult = 2, kWebFavourites = 3, kDownloadList = 4 };

// The names of the two lists every library has: the user's favourites and the
// list the song downloads go into.
inline constexpr wchar_t kFavouritesListName[] = L"我的最爱";
inline constexpr wchar_t kDownloadListName[] = L"下载管理";

enum PlayOrder { kPlaySingle = 0, kPlayRepeatOne = 1, kPlayLoop = 2, kPlayInOrder = 3, kPlayRandom = 4 };

// The first argument of every list notification.
enum ListEvent { kListAdded = 1, kListRemoved = 2, kListChanged = 4, kListCurrentChanged = 16, kListInserted = 32 };

class IMediaList : public IUnknown {
public:
    virtual HRESULT SetUserValue(int value) = 0;
    virtual int GetUserValue() = 0;
    virtual HRESULT SetName(const wchar_t* name) = 0;
    virtual const wchar_t* GetName() = 0;
    // True only for this list's own IMediaList pointer.
    virtual bool IsSame(IMediaList* other) = 0;
    virtual HRESULT SetId(const wchar_t* id) = 0;
    virtual const wchar_t* GetId() = 0;
    virtual HRESULT SetFileName(const wchar_t* name) = 0;
    virtual const wchar_t* GetFileName() = 0;
    virtual bool IsLoaded() = 0;
    virtual bool IsModified() = 0;
    // Appends the items of a list file; S_FALSE when it cannot be read (or
    // is no regular file). A file with something the next save would lose
    // is first copied to PATH".broken", unless that copy is there already.
    virtual HRESULT Load(const wchar_t* path) = 0;
    // E_FAIL when the file cannot be written (the old file stays as it was).
    virtual HRESULT Save(const wchar_t* path, int flag) = 0;
    virtual int GetType() = 0;
    virtual HRESULT SetType(int type) = 0;
    virtual unsigned GetCount() = 0;
    virtual HRESULT GetItem(int index, IMedia** out) = 0;
    virtual HRESULT SetItem(int index, IMedia* item) = 0;
    virtual int GetCurrentIndex() = 0;
    virtual HRESULT SetCurrentIndex(int index) = 0;
    virtual HRESULT SetCurrentIndexQuiet(int index) = 0;
    // The item after / before the current one by a PlayOrder; -1 for none.
    virtual int NextIndex(int order) = 0;
    virtual int PrevIndex(int order) = 0;
    virtual HRESULT Append(IMedia* item) = 0;
    virtual HRESULT AppendPath(const wchar_t* path) = 0;
    // E_INVALIDARG for an index outside the list (nothing changes).
    virtual HRESULT RemoveAt(int index) = 0;
    virtual HRESULT InsertAt(IMedia* item, int index) = 0;
    virtual HRESULT MarkModified() = 0;
    virtual HRESULT SetModified() = 0;
    virtual HRESULT MarkLoaded() = 0;
    virtual HRESULT Unload() = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT Reserved35(int) = 0;
    virtual HRESULT Reserved36(int) = 0;
    // Removes this very item wherever it now stands: for callers that learnt
    // an index earlier and may find the list changed since. E_INVALIDARG when
    // the item is not in the list.
    virtual HRESULT RemoveItem(IMedia* item) = 0;
    virtual ~IMediaList() = default;
};

// A new empty user list: current -1, modified, not loaded.
HRESULT CreateMediaList(IMediaList** out);

// The list's name, copied while the list's lock is held: for threads that
// read a list another thread may rename (GetName's text lives only until then).
std::wstring ListNameCopy(IMediaList* list);

class MediaList : public IMediaList, public sigslot::has_slots {
public:
    HRESULT SetUserValue(int value) override;
    int GetUserValue() override;
    HRESULT SetName(const wchar_t* name) override;
    const wchar_t* GetName() override;
    bool IsSame(IMediaList* other) override { return other == static_cast<IMediaList*>(this); }
    HRESULT SetId(const wchar_t* id) override;
    const wchar_t* GetId() override;
    HRESULT SetFileName(const wchar_t* name) override;
    const wchar_t* GetFileName() override;
    bool IsLoaded() override;
    bool IsModified() override;
    HRESULT Load(const wchar_t* path) override;
    HRESULT Save(const wchar_t* path, int flag) override;
    int GetType() override;
    HRESULT SetType(int type) override;
    unsigned GetCount() override;
    HRESULT GetItem(int index, IMedia** out) override;
    HRESULT SetItem(int index, IMedia* item) override;
    int GetCurrentIndex() override;
    HRESULT SetCurrentIndex(int index) override;
    HRESULT SetCurrentIndexQuiet(int index) override;
    int NextIndex(int order) override;
    int PrevIndex(int order) override;
    HRESULT Append(IMedia* item) override;
    HRESULT AppendPath(const wchar_t* path) override;
    HRESULT RemoveAt(int index) override;
    HRESULT InsertAt(IMedia* item, int index) override;
    HRESULT MarkModified() override;
    HRESULT SetModified() override;
    HRESULT MarkLoaded() override;
    HRESULT Unload() override;
    HRESULT RemoveAll() override;
    HRESULT Reserved35(int) override { return E_NOTIMPL; }
    HRESULT Reserved36(int) override { return E_NOTIMPL; }
    HRESULT RemoveItem(IMedia* item) override;

    void* FindInterface(REFIID iid);

    // The download manager's reports for the download list, by the task's
    // URL (UTF-8), on the manager's thread: the matching item's "state",
    // "size" or "percent" changes and the matching Download*Signal follows
    // with the item's index. A finished download moves into the user list
    // "我的最爱". A URL no item carries changes nothing.
    void OnDownloadState(std::string url, int state);
    void OnDownloadSize(std::string url, int64_t size);
    void OnDownloadPercent(std::string url, float percent);
    // The index of the first item whose URL equals `url` exactly, and that
    // item with a reference added (when `item` is not null); -1 for none.
    int FindByTaskId(const std::string& url, IMedia** item);

    // The list's lock: held while items change and while their events run.
    // Recursive, so a receiver on the same thread may call back in.
    std::recursive_mutex& Lock() { return lock_; }

private:
    // Appends unless the item duplicates an entry's path or URL while
    // repeats are not allowed ("ml.allow-repeat"); true when appended.
    bool AppendByRule(IMedia* item, bool allow_repeat);
    // The duplicate rule's lookup, so that appending many items costs each a
    // constant time: the items by the hashes of their paths and URLs, as they
    // were when the items joined (both are set before an item joins a list).
    // Made by the first append that needs it, kept up by appends and
    // inserts, and dropped whenever an item leaves or is replaced.
    bool IsDuplicate(IMedia* item);
    void IndexItem(IMedia* item);
    void DropIndex();
    // A finished download's copy appended to the favourites list; false when
    // the library has no favourites list.
    bool MoveToFavourites(IMedia* item);
    // Under the lock: `change` runs with the index and item of the task's
    // URL, when an item carries it.
    void UpdateTaskItem(const std::string& url, const std::function<void(int, IMedia*)>& change);
    void Fire(int code, int a, int b, int c);

    std::recursive_mutex lock_;
    std::deque<ComPtr<IMedia>> items_;
    std::unordered_multimap<size_t, IMedia*> paths_index_, urls_index_;
    bool index_ready_ = false;
    std::wstring name_;
    std::wstring file_name_;
    std::wstring id_;
    int current_ = -1;
    int type_ = kUserList;
    int user_value_ = -1;
    bool loaded_ = false;
    bool modified_ = true;
};

}  // namespace orvo
