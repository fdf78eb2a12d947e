// The base library's file-system service over UTF-8 path names: folders,
// files as streams, removal, moves, copies, the temporary folder and file
// sizes. A process-wide instance, made on first use, stands behind free
// functions of the same names.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>

#include "base/byte_stream.h"

namespace netbase {

class Filesystem {
public:
    virtual ~Filesystem() = default;

    // The path must end with "/". True when the folder exists afterwards;
    // missing parents are made first.
    virtual bool MakeFolder(const std::string& path) = 0;
    // A new stream (the caller's) on which opening the file with that mode
    // was tried; its state tells whether it worked.
    virtual FileStream* OpenAsStream(const std::string& path, const char* mode) = 0;
    // True when the file, or the folder with all it holds, is gone. A
    // symbolic link is removed itself, never what it points to.
    virtual bool Remove(const std::string& path) = 0;
    // Moves; across file systems the file is copied and the source deleted.
    virtual bool Rename(const std::string& old_path, const std::string& new_path) = 0;
    // Copies a file; an existing target is left alone and gives false.
    virtual bool Duplicate(const std::string& old_path, const std::string& new_path) = 0;
    virtual bool IsFolder(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Whether the path lies in the system's temporary folder.
    virtual bool UnderTempFolder(const std::string& path) = 0;
    // The temporary folder, the application name as a folder and `append` as
    // a folder, ending with "/"; made when `create` is set.
    virtual bool TempFolder(std::string* path, bool create, const std::string& append) = 0;
    // The name of a new empty file in the folder, or empty text.
    virtual std::string MakeTempFile(const std::string& folder, const std::string& prefix) = 0;
    // The low 32 bits of the file's size: callers of this interface keep
    // sizes in 32 bits, so files of 4 GiB and more report their size modulo
    // 2^32.
    virtual bool SizeOf(const std::string& path, uint32_t* size) = 0;
};

// The file system of this machine: paths go to the system as they are.
class PosixFilesystem : public Filesystem {
public:
    bool MakeFolder(const std::string& path) override;
    FileStream* OpenAsStream(const std::string& path, const char* mode) override;
    bool Remove(const std::string& path) override;
    bool Rename(const std::string& old_path, const std::string& new_path) override;
    bool Duplicate(const std::string& old_path, const std::string& new_path) override;
    bool IsFolder(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool UnderTempFolder(const std::string& path) override;
    bool TempFolder(std::string* path, bool create, const std::string& append) override;
    std::string MakeTempFile(const std::string& folder, const std::string& prefix) override;
    bool SizeOf(const std::string& path, uint32_t* size) override;
};

// The process-wide file system, made on first use and never freed.
Filesystem* SharedFilesystem();

bool MakeFolder(const std::string& path);
FileStream* OpenAsStream(const std::string& path, const char* mode);
bool Remove(const std::string& path);
bool Rename(const std::string& old_path, const std::string& new_path);
bool Duplicate(const std::string& old_path, const std::string& new_path);
bool IsFolder(const std::string& path);
bool Exists(const std::string& path);
bool UnderTempFolder(const std::string& path);
bool TempFolder(std::string* path, bool create, const std::string& append);
std::string MakeTempFile(const std::string& folder, const std::string& prefix);
bool SizeOf(const std::string& path, uint32_t* size);

// The names of the program's own folders; empty (as nothing in the program
// sets them) they add nothing to a path.
void SetOrganizationName(const std::string& name);
void SetApplicationName(const std::string& name);
std::string OrganizationName();
std::string ApplicationName();

// Walks the entries of one folder, "." and ".." included.
class FolderLister {
public:
    FolderLister() = default;
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // Closes any listing still open; true when the folder has an entry.
    bool Start(const std::string& folder);
    bool Next();
    std::string EntryName() const;
    // A symbolic link to a folder is no folder here.
    bool EntryIsFolder() const;

private:
    void Close();

    DIR* dir_ = nullptr;
    std::string folder_;
    struct dirent* entry_ = nullptr;
};

// The same jobs without the process-wide object. A folder made by the same
// rules as Filesystem::MakeFolder.
bool CreateFolderPath(const std::string& path);
// $TMPDIR or /tmp, ending with "/".
bool GetTemporaryFolder(std::string* path);
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), made when
// missing, with the organization and application names as folders.
bool GetAppDataFolder(std::string* path);
// Removes everything in the program's temporary folder.
bool CleanTemporaryFolder();

// Makes `path` a name no file has yet. An empty folder becomes the temporary
// folder; an empty base name a new temporary file's name (prefix "gt"), kept
// only with `create`; otherwise "-1", "-2" ... "-100" go after the base name
// until the name is free. With `create` the free name is made as an empty
// file, never overwriting one. False when no free name is found.
bool PickFreeFileName(std::string* path, bool create);

}  // namespace netbase
