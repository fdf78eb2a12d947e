/*
 * Keeps resources as numbered files in one folder, with a table that holds each one's stream
 * count, size, age and lock state. A writer calls BeginWrite, opens and closes its streams, then
 * calls EndWrite; reading is possible only while the entry is unlocked. Each open stream is an
 * adapter that reports its close to ReleaseResource, where written bytes enter the totals and a
 * pending unlock is completed. When the total passes the limit, idle entries are deleted, oldest
 * first. The cache must outlive its streams, as they call back into it.
 */
#include "base/disk_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/filesystem.h"
#include "base/string_encoding.h"

namespace netbase {

namespace {

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

size_t FileSize(const std::string& path) {
    size_t size = 0;
    return FileStream::GetSizeOfPath(path, &size) ? size : 0;
}

}  // namespace

// --- Naming ------------------------------------------------------------------

std::string DiskCache::FileNameOf(const std::string& id, size_t index) {
    const std::string base = ApplyToText(id, [](char* b, size_t s, const char* src, size_t n) {
        return EncodeWithEscape(b, s, src, n, UnsafeFilenameCharacters(), '%');
    });
    return base + "." + std::to_string(index);
}

bool DiskCache::ParseFileName(const std::string& filename, std::string* id, size_t* index) {
    // Split at the last "." wherever it stands, so that even an empty
    // identifier (".0") reads back.
    const size_t dot = filename.rfind('.');
    // Only digits may follow the dot, because strtoull alone would also accept signs and leading
    // spaces. "a.b.12" gives "a.b" and 12, while "a." and "a.1x" are refused.
    if (dot == std::string::npos || dot + 1 == filename.size() ||
        filename.find_first_not_of("0123456789", dot + 1) != std::string::npos) {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const unsigned long long value = std::strtoull(filename.c_str() + dot + 1, nullptr, 10);
    if (errno != 0 || value > SIZE_MAX) return false;
    *index = static_cast<size_t>(value);
    *id = ApplyToText(filename.substr(0, dot),
                      [](char* b, size_t s, const char* src, size_t n) { return DecodeWithEscape(b, s, src, n, '%'); });
    return true;
}

// --- Entries -----------------------------------------------------------------

DiskCache::Entry* DiskCache::FindEntry(const std::string& id) {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const DiskCache::Entry* DiskCache::FindEntry(const std::string& id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

DiskCache::Entry* DiskCache::EntryFor(const std::string& id) {
    const auto [it, inserted] = entries_.try_emplace(id);
    // Only a new entry is dated here; an existing one keeps its age.
    if (inserted) it->second.last_modified = Now();
    return &it->second;
}

bool DiskCache::SetUp(const std::string& folder, size_t size_limit) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    if (folder_.empty() && !MakeFolder(path)) return false;
    // Reading the folder again replaces what was known, which open streams
    // still count on.
    if (total_accessors_ > 0) return false;
    folder_ = path;
    size_limit_ = size_limit;
    // LoadEntries adds to the entries and the total, so both must start from nothing.
    entries_.clear();
    total_size_ = 0;
    if (!LoadEntries()) return false;
    // The files found may already exceed the limit, which can also be lower than last time.
    return EnforceLimit();
}

bool DiskCache::EmptyAll() {
    if (folder_.empty() || total_accessors_ > 0 || !RemoveAllFiles()) return false;
    entries_.clear();
    total_size_ = 0;
    return true;
}

bool DiskCache::BeginWrite(const std::string& id) {
    Entry* entry = EntryFor(id);
    // Writing needs the entry to itself: an open reader is enough to refuse it.
    if (entry->lock_state != LS_UNLOCKED || entry->accessors > 0) return false;
    if (total_size_ > size_limit_ && !EnforceLimit()) return false;
    entry->lock_state = LS_LOCKED;
    return true;
}

StreamInterface* DiskCache::OpenForWrite(const std::string& id, size_t index) {
    Entry* entry = FindEntry(id);
    if (!entry || entry->lock_state != LS_LOCKED) return nullptr;
    const std::string path = PathOf(id, index);
    if (FileIsThere(path)) {
        // The old file's bytes leave the counts; the new ones come back on close.
        const size_t old_size = std::min(FileSize(path), entry->size);
        // old_size is capped at the entry's size, so this unsigned subtraction cannot wrap.
        entry->size -= old_size;
        total_size_ -= old_size;
    }
    auto* file = new FileStream;
    if (!file->Open(path, "wb")) {
        delete file;
        return nullptr;
    }
    // One more than the highest index, not a count of files: opening only index 2 gives 3. That is
    // why ContainsStream and DeleteEntryFiles also look for the file itself.
    entry->streams = std::max(entry->streams, index + 1);
    ++entry->accessors;
    ++total_accessors_;
    return new DiskCacheAdapter(this, id, index, file);
}

bool DiskCache::EndWrite(const std::string& id) {
    Entry* entry = FindEntry(id);
    if (!entry || entry->lock_state != LS_LOCKED) return false;
    // With streams still open the unlock is only noted, and the last of them to close completes it
    // in ReleaseResource. True then means accepted, not yet readable.
    if (entry->accessors > 0) {
        entry->lock_state = LS_UNLOCKING;
        return true;
    }
    entry->lock_state = LS_UNLOCKED;
    entry->last_modified = Now();
    // Comes after the unlock, so this entry can be evicted as well if it exceeds the limit by
    // itself.
    EnforceLimit();
    return true;
}

StreamInterface* DiskCache::OpenForRead(const std::string& id, size_t index) {
    Entry* entry = FindEntry(id);
    if (!entry || entry->lock_state != LS_UNLOCKED || index >= entry->streams) return nullptr;
    auto* file = new FileStream;
    if (!file->Open(PathOf(id, index), "rb")) {
        delete file;
        return nullptr;
    }
    // Several readers may share an entry; while the count is above zero it cannot be erased,
    // evicted or written.
    ++entry->accessors;
    ++total_accessors_;
    return new DiskCacheAdapter(this, id, index, file);
}

bool DiskCache::Contains(const std::string& id) const {
    const Entry* entry = FindEntry(id);
    return entry && entry->streams > 0;
}

bool DiskCache::ContainsStream(const std::string& id, size_t index) const {
    const Entry* entry = FindEntry(id);
    return entry && index < entry->streams && FileIsThere(PathOf(id, index));
}

bool DiskCache::DeleteEntryFiles(const std::string& id, const Entry& entry) {
    bool ok = true;
    for (size_t index = 0; index < entry.streams; ++index) {
        const std::string path = PathOf(id, index);
        // A file that is not there is no failure, and one that cannot be removed does not stop the
        // others.
        if (FileIsThere(path) && !RemoveFile(path)) ok = false;
    }
    return ok;
}

bool DiskCache::Erase(const std::string& id) {
    const auto it = entries_.find(id);
    // An unknown identifier counts as already erased.
    if (it == entries_.end()) return true;
    const Entry& entry = it->second;
    if (entry.lock_state != LS_UNLOCKED || entry.accessors > 0) return false;
    const bool ok = DeleteEntryFiles(id, entry);
    total_size_ -= std::min(total_size_, entry.size);
    // EnforceLimit passes the key of this very entry as id, so neither id nor entry may be used
    // after this line.
    entries_.erase(it);
    return ok;
}

bool DiskCache::EnforceLimit() {
    // With a limit of 100 and idle entries of 60 (the oldest) and 50, one pass drops the 60 and
    // leaves 50. If only entries in use remain, the total stays above the limit and the result is
    // false.
    while (total_size_ > size_limit_) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const Entry& e = it->second;
            if (e.lock_state != LS_UNLOCKED || e.accessors > 0) continue;
            if (oldest == entries_.end() || e.last_modified < oldest->second.last_modified) oldest = it;
        }
        if (oldest == entries_.end() || !Erase(oldest->first)) return false;
    }
    return true;
}

void DiskCache::ReleaseResource(const std::string& id, size_t index) {
    Entry* entry = FindEntry(id);
    if (!entry) return;
    --entry->accessors;
    --total_accessors_;
    // In an unlocked entry the stream was a reader, so the sizes have not changed.
    if (entry->lock_state == LS_UNLOCKED) return;
    // OpenForWrite took the old file's bytes out of the counts; the size on disk now goes in.
    const size_t size = FileSize(PathOf(id, index));
    entry->size += size;
    total_size_ += size;
    if (entry->lock_state == LS_UNLOCKING && entry->accessors == 0) {
        entry->lock_state = LS_UNLOCKED;
        entry->last_modified = Now();
        EnforceLimit();
    }
}

// --- DiskCacheAdapter --------------------------------------------------------

DiskCacheAdapter::DiskCacheAdapter(DiskCache* cache, const std::string& id, size_t index, StreamInterface* stream)
    : StreamAdapterInterface(stream), cache_(cache), id_(id), index_(index) {}

// A stream deleted without being closed still gives up its hold on the entry.
DiskCacheAdapter::~DiskCacheAdapter() { Close(); }

void DiskCacheAdapter::Close() {
    // The file is closed first, which flushes its buffer, because ReleaseResource measures it on
    // disk.
    StreamAdapterInterface::Close();
    if (released_) return;
    // Close may be called by the user and again by the destructor, but the accessor counts must
    // drop only once.
    released_ = true;
    cache_->ReleaseResource(id_, index_);
}

// --- FolderDiskCache ---------------------------------------------------------

bool FolderDiskCache::LoadEntries() {
    FolderLister lister;
    for (bool more = lister.Start(folder()); more; more = lister.Next()) {
        if (lister.EntryIsFolder()) continue;
        const std::string name = lister.EntryName();
        std::string id;
        size_t index = 0;
        // Files whose names do not fit the pattern are left alone: they are not counted here, nor
        // deleted by RemoveAllFiles.
        if (!ParseFileName(name, &id, &index)) continue;
        struct stat info;
        if (stat((folder() + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        Entry* entry = EntryFor(id);
        // The newest of its files dates the resource.
        const auto modified = static_cast<int64_t>(info.st_mtime);
        // EntryFor has dated a new entry with the current time, which would win any comparison, so
        // the first file's date replaces it and later files can only raise it.
        entry->last_modified = entry->streams == 0 ? modified : std::max(entry->last_modified, modified);
        entry->streams = std::max(entry->streams, index + 1);
        entry->size += static_cast<size_t>(info.st_size);
        AddToTotal(static_cast<size_t>(info.st_size));
    }
    return true;
}

bool FolderDiskCache::RemoveAllFiles() {
    // Names are gathered first, so that the folder does not change while it is being listed.
    std::vector<std::string> names;
    FolderLister lister;
    for (bool more = lister.Start(folder()); more; more = lister.Next()) {
        std::string id;
        size_t index = 0;
        if (!lister.EntryIsFolder() && ParseFileName(lister.EntryName(), &id, &index)) {
            names.push_back(lister.EntryName());
        }
    }
    bool ok = true;
    // Remove stands before "&& ok" so that it still runs for the remaining files after one has
    // failed.
    for (const auto& name : names) ok = Remove(folder() + name) && ok;
    return ok;
}

bool FolderDiskCache::FileIsThere(const std::string& filename) const { return Exists(filename); }

bool FolderDiskCache::RemoveFile(const std::string& filename) { return Remove(filename); }

}  // namespace netbase
