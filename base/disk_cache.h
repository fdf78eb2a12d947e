// A cache of resources on disk: each resource is a numbered set of byte
// streams under a text identifier, kept as files in one folder within a total
// size limit. Writers lock a resource between BeginWrite and EndWrite;
// readers see only unlocked resources. The oldest unlocked resources with no
// open streams go first when the limit is passed.
//
// Not thread-safe: one thread (a client's network thread) uses a cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/byte_stream.h"

namespace netbase {

class DiskCache {
public:
    enum LockState { LS_UNLOCKED = 0, LS_LOCKED = 1, LS_UNLOCKING = 2 };

    struct Entry {
        LockState lock_state = LS_UNLOCKED;
        size_t accessors = 0;  // open streams
        size_t size = 0;       // bytes in all its files
        size_t streams = 0;    // one more than the highest index written
        int64_t last_modified = 0;  // seconds since 1970
    };

    DiskCache() = default;
    virtual ~DiskCache() = default;
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    // Makes the folder on the first call, reads the entries back and keeps
    // the total within `size_limit`.
    bool SetUp(const std::string& folder, size_t size_limit);
    // Refused without a folder or while streams are open.
    bool EmptyAll();

    bool BeginWrite(const std::string& id);
    // A stream of a locked resource (the caller owns it), or null.
    StreamInterface* OpenForWrite(const std::string& id, size_t index);
    // With streams still open the resource stays unreadable until they close.
    bool EndWrite(const std::string& id);
    // A stream of an unlocked resource (the caller owns it), or null.
    StreamInterface* OpenForRead(const std::string& id, size_t index);

    bool Contains(const std::string& id) const;
    bool ContainsStream(const std::string& id, size_t index) const;
    // False for a locked resource or one with open streams, or when a file
    // could not be deleted.
    bool Erase(const std::string& id);

    const std::map<std::string, Entry>& entries() const { return entries_; }
    size_t total_size() const { return total_size_; }
    const std::string& folder() const { return folder_; }

    // A resource stream's file name within the folder: the identifier with
    // the nine file-name unsafe characters and "%" as %xx, then ".INDEX".
    static std::string FileNameOf(const std::string& id, size_t index);
    // The reverse; false for a name that is no cache file.
    static bool ParseFileName(const std::string& filename, std::string* id, size_t* index);

protected:
    // The folder operations a concrete cache supplies.
    virtual bool LoadEntries() = 0;
    virtual bool RemoveAllFiles() = 0;
    virtual bool FileIsThere(const std::string& filename) const = 0;
    virtual bool RemoveFile(const std::string& filename) = 0;

    // For LoadEntries: the entry of an identifier, made when missing.
    Entry* EntryFor(const std::string& id);
    // For LoadEntries: counts a file read back into the total.
    void AddToTotal(size_t size) { total_size_ += size; }
    std::string PathOf(const std::string& id, size_t index) const { return folder_ + FileNameOf(id, index); }

private:
    friend class DiskCacheAdapter;

    Entry* FindEntry(const std::string& id);
    const Entry* FindEntry(const std::string& id) const;
    bool EnforceLimit();
    bool DeleteEntryFiles(const std::string& id, const Entry& entry);
    // A resource stream was closed.
    void ReleaseResource(const std::string& id, size_t index);

    std::string folder_;
    size_t size_limit_ = 0;
    size_t total_size_ = 0;
    std::map<std::string, Entry> entries_;
    size_t total_accessors_ = 0;
};

// The stream handed out for one resource stream: closing it (or dropping it)
// tells the cache.
class DiskCacheAdapter : public StreamAdapterInterface {
public:
    DiskCacheAdapter(DiskCache* cache, const std::string& id, size_t index, StreamInterface* stream);
    ~DiskCacheAdapter() override;
    void Close() override;

private:
    DiskCache* cache_;
    std::string id_;
    size_t index_;
    bool released_ = false;
};

// A cache whose folder operations work on the local file system.
class FolderDiskCache : public DiskCache {
protected:
    bool LoadEntries() override;
    bool RemoveAllFiles() override;
    bool FileIsThere(const std::string& filename) const override;
    bool RemoveFile(const std::string& filename) override;
};

}  // namespace netbase
