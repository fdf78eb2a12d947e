/*
 * Carries out file work through POSIX calls: making, removing, moving and copying files and
 * folders, listing a folder, and choosing temporary or unused names. The free functions forward to
 * one shared PosixFilesystem, which in turn uses the free folder routines, so MakeFolder goes
 * through SharedFilesystem to CreateFolderPath. Temporary paths grow in layers: GetTemporaryFolder
 * gives the root, TempFolder adds the application name, and CleanTemporaryFolder and
 * PickFreeFileName start from that. The application and organization names are process-wide, so
 * they must be set before paths containing them are requested. Failure shows in the return value;
 * out-parameters are written on success.
 */
#include "base/filesystem.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/path_parts.h"
#include "platform/file_contents.h"

namespace netbase {

namespace {

std::mutex g_names_mutex;
std::string g_organization_name;
std::string g_application_name;

// The text with a "/" at its end; empty text stays empty (an unset name adds
// nothing to a path).
std::string AsFolder(const std::string& name) {
    return name.empty() || name.back() == '/' ? name : name + "/";
}

// write may take fewer bytes than asked, so the loop moves past what was taken: of 100 bytes with
// 60 accepted, 40 remain for the next round. A signal that interrupts the call before any byte is
// written (EINTR) just repeats it.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies a regular file into a new file opened with `target_flags`; a target
// this call created is removed again when the copy fails. Any other source
// is refused before a byte is read: a named pipe is not waited on, and a
// device such as /dev/zero never ends.
bool CopyFile(const std::string& from, const std::string& to, int target_flags) {
    const int in = platform::OpenRegularFile(from);
    if (in < 0) return false;
    struct stat info;
    if (fstat(in, &info) != 0) {
        close(in);
        return false;
    }
    // A new file gets the source's permission bits less the umask. A failed open returns before
    // the unlink at the end, so with O_EXCL a target that was already there stays untouched.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | target_flags, info.st_mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and counts as success; a negative count is a read error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(in);
    // Some file systems report a failed write only at close, so its result counts too.
    if (close(out) != 0) ok = false;
    if (!ok) unlink(to.c_str());
    return ok;
}

bool IsFolderPath(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// --- PosixFilesystem ---------------------------------------------------------

bool PosixFilesystem::MakeFolder(const std::string& path) { return CreateFolderPath(path); }

FileStream* PosixFilesystem::OpenAsStream(const std::string& path, const char* mode) {
    auto* stream = new FileStream;
    stream->Open(path, mode);
    return stream;
}

bool PosixFilesystem::Remove(const std::string& path) {
    // lstat on the name without trailing "/" (with one it would follow a
    // link): a link to a folder is removed as the link it is.
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    struct stat info;
    if (lstat(entry.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) return unlink(entry.c_str()) == 0;
    const std::string folder = AsFolder(entry);
    // The names are gathered before anything is deleted, because POSIX leaves open what readdir
    // returns for entries removed during the walk. "." and ".." are left out, or the recursion
    // would enter this folder again and its parent.
    std::vector<std::string> names;
    FolderLister lister;
    for (bool more = lister.Start(folder); more; more = lister.Next()) {
        const std::string name = lister.EntryName();
        if (name != "." && name != "..") names.push_back(name);
    }
    // Results of the single removals are not collected: whatever is left behind makes rmdir fail,
    // as it takes only an empty folder.
    for (const auto& name : names) Remove(folder + name);
    return rmdir(entry.c_str()) == 0;
}

bool PosixFilesystem::Rename(const std::string& old_path, const std::string& new_path) {
    if (rename(old_path.c_str(), new_path.c_str()) == 0) return true;
    // rename cannot cross file systems and says so with EXDEV. The source is unlinked last, so a
    // failed copy leaves it in place. CopyFile takes regular files only, so a folder does not move
    // this way.
    if (errno == EXDEV) {
        if (!CopyFile(old_path, new_path, O_TRUNC)) return false;
        if (unlink(old_path.c_str()) == 0) return true;
        unlink(new_path.c_str());  // not moved after all: leave only the source
        return false;
    }
    std::printf("errno: %d\n", errno);
    return false;
}

bool PosixFilesystem::Duplicate(const std::string& old_path, const std::string& new_path) {
    // With O_EXCL the existence test and the creation are one step, so a target that appears at
    // the last moment still makes the copy fail.
    return CopyFile(old_path, new_path, O_EXCL);
}

bool PosixFilesystem::IsFolder(const std::string& path) { return IsFolderPath(path); }

// lstat looks at the name itself, so a dangling link exists here, while IsFolder and SizeOf follow
// links and fail on it. PickFreeFileName thereby treats such a name as taken.
bool PosixFilesystem::Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool PosixFilesystem::UnderTempFolder(const std::string& path) {
    // File names are case-sensitive here, so the comparison is too.
    std::string temp;
    // The temporary folder ends with "/", which keeps the prefix test on a folder boundary: with
    // "/tmp/", the path "/tmp/a" matches, but "/tmpfile" and "/tmp" do not.
    return GetTemporaryFolder(&temp) && path.compare(0, temp.size(), temp) == 0;
}

bool PosixFilesystem::TempFolder(std::string* path, bool create, const std::string& append) {
    std::string folder;
    if (!GetTemporaryFolder(&folder)) return false;
    // With the root "/tmp/", the application name "app" and `append` "logs", the result is
    // "/tmp/app/logs/"; with both empty it stays "/tmp/". The closing "/" is what MakeFolder
    // requires.
    folder += AsFolder(ApplicationName());
    if (folder.size() >= PATH_MAX) return false;
    folder += AsFolder(append);
    if (create && !MakeFolder(folder)) return false;
    *path = folder;
    return true;
}

std::string PosixFilesystem::MakeTempFile(const std::string& folder, const std::string& prefix) {
    // mkstemp overwrites the six X characters in place, hence the writable data(), and creates the
    // file in the same step. The name is therefore taken on return, and removing the file is up to
    // the caller.
    std::string name = AsFolder(folder) + prefix + "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    close(fd);
    return name;
}

// The cast keeps the low 32 bits: a file of 4294967301 bytes (4 GiB and 5) is reported as 5.
bool PosixFilesystem::SizeOf(const std::string& path, uint32_t* size) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    *size = static_cast<uint32_t>(info.st_size);
    return true;
}

// --- The process-wide instance -----------------------------------------------

Filesystem* SharedFilesystem() {
    // A local static is initialized once even when several threads arrive together. The object is
    // not destroyed, so code running at program exit can still use it.
    static Filesystem* const instance = new PosixFilesystem;
    return instance;
}

bool MakeFolder(const std::string& path) { return SharedFilesystem()->MakeFolder(path); }
FileStream* OpenAsStream(const std::string& path, const char* mode) {
    return SharedFilesystem()->OpenAsStream(path, mode);
}
bool Remove(const std::string& path) { return SharedFilesystem()->Remove(path); }
bool Rename(const std::string& old_path, const std::string& new_path) {
    return SharedFilesystem()->Rename(old_path, new_path);
}
bool Duplicate(const std::string& old_path, const std::string& new_path) {
    return SharedFilesystem()->Duplicate(old_path, new_path);
}
bool IsFolder(const std::string& path) { return SharedFilesystem()->IsFolder(path); }
bool Exists(const std::string& path) { return SharedFilesystem()->Exists(path); }
bool UnderTempFolder(const std::string& path) { return SharedFilesystem()->UnderTempFolder(path); }
bool TempFolder(std::string* path, bool create, const std::string& append) {
    return SharedFilesystem()->TempFolder(path, create, append);
}
std::string MakeTempFile(const std::string& folder, const std::string& prefix) {
    return SharedFilesystem()->MakeTempFile(folder, prefix);
}
bool SizeOf(const std::string& path, uint32_t* size) { return SharedFilesystem()->SizeOf(path, size); }

void SetOrganizationName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_names_mutex);
    g_organization_name = name;
}

void SetApplicationName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_names_mutex);
    g_application_name = name;
}

std::string OrganizationName() {
    std::lock_guard<std::mutex> lock(g_names_mutex);
    // The copy is made while the lock is held, so a later SetOrganizationName does not affect the
    // caller's text.
    return g_organization_name;
}

std::string ApplicationName() {
    std::lock_guard<std::mutex> lock(g_names_mutex);
    return g_application_name;
}

// --- FolderLister ------------------------------------------------------------

FolderLister::~FolderLister() { Close(); }

// Resetting both pointers makes a second Close harmless and lets Next and the entry methods report
// nothing. entry_ points to storage belonging to the open DIR, so it must go with it.
void FolderLister::Close() {
    if (dir_) closedir(dir_);
    dir_ = nullptr;
    entry_ = nullptr;
}

bool FolderLister::Start(const std::string& folder) {
    Close();
    folder_ = AsFolder(folder);
    dir_ = opendir(folder.c_str());
    // A successful Start already stands on the first entry, so callers read the entry before
    // calling Next, as the loop in Remove does. A folder that cannot be opened gives false.
    return dir_ && Next();
}

bool FolderLister::Next() {
    if (!dir_) return false;
    // Null means the end or a read error alike. A later readdir may reuse the entry's storage, so
    // EntryName hands out a copy.
    entry_ = readdir(dir_);
    return entry_ != nullptr;
}

std::string FolderLister::EntryName() const { return entry_ ? entry_->d_name : std::string(); }

bool FolderLister::EntryIsFolder() const {
    if (!entry_) return false;
    // Some file systems leave the type unknown; then lstat decides, on the full path because
    // d_name is a bare name.
    if (entry_->d_type != DT_UNKNOWN) return entry_->d_type == DT_DIR;
    struct stat info;
    return lstat((folder_ + entry_->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// --- Free routines -----------------------------------------------------------

bool CreateFolderPath(const std::string& path) {
    if (path.empty() || path.back() != '/') return false;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    // Only a missing path is worth creating. Other errors, such as a plain file in the way
    // (ENOTDIR) or missing permission, end the attempt.
    if (errno != ENOENT) return false;
    // The search starts before the closing "/": for "/a/b/" it finds index 2 and recurses on
    // "/a/". For "/a/" it finds index 0, the root, which needs no making; for the relative "a/" it
    // finds nothing, so mkdir runs directly.
    const size_t parent_end = path.rfind('/', path.size() - 2);
    if (parent_end != std::string::npos && parent_end > 0 && !CreateFolderPath(path.substr(0, parent_end + 1))) {
        return false;
    }
    // Someone else may make it at the same moment; that is as good.
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolderPath(path));
}

bool GetTemporaryFolder(std::string* path) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A TMPDIR set to empty text counts as unset, which also keeps back() below valid.
    std::string folder = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (folder.back() != '/') folder += '/';
    if (folder.size() >= PATH_MAX) return false;
    *path = folder;
    return true;
}

bool GetAppDataFolder(std::string* path) {
    std::string folder;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and HOME is used
    // instead.
    if (data_home && *data_home == '/') {
        folder = data_home;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return false;
        folder = std::string(home) + "/.local/share";
    }
    folder = AsFolder(folder) + AsFolder(OrganizationName()) + AsFolder(ApplicationName());
    if (!CreateFolderPath(folder)) return false;
    *path = folder;
    return true;
}

bool CleanTemporaryFolder() {
    std::string folder;
    // Asks without creating: a folder that does not exist lists no entries, and the result is
    // true.
    if (!SharedFilesystem()->TempFolder(&folder, false, std::string())) return false;
    FolderLister lister;
    std::vector<std::string> names;
    for (bool more = lister.Start(folder); more; more = lister.Next()) {
        const std::string name = lister.EntryName();
        if (name != "." && name != "..") names.push_back(name);
    }
    bool ok = true;
    // Remove stands before `&& ok`, so one failure does not stop the remaining removals.
    for (const auto& name : names) ok = SharedFilesystem()->Remove(folder + name) && ok;
    return ok;
}

bool PickFreeFileName(std::string* path, bool create) {
    Filesystem* fs = SharedFilesystem();
    PathParts parts(*path);
    if (parts.folder().empty()) {
        std::string temp;
        if (!fs->TempFolder(&temp, true, std::string())) {
            std::printf("Get temp failed\n");
            return false;
        }
        parts.SetFolder(temp);
    }
    if (parts.basename().empty()) {
        const std::string name = fs->MakeTempFile(parts.folder(), "gt");
        if (name.empty()) return false;
        // mkstemp had to create the file to find the name; without `create` it is deleted again
        // and only the name is handed out.
        if (!create) unlink(name.c_str());
        *path = name;
        return true;
    }
    constexpr unsigned kTries = 100;
    // The number goes after this saved name, giving "a-1" and then "a-2" rather than "a-1-2".
    // Counter 0 stands for the plain name, so up to 101 names are tried.
    const std::string first = parts.basename();
    for (unsigned counter = 0; counter <= kTries; ++counter) {
        if (counter > 0) parts.SetBaseName(first + "-" + std::to_string(counter));
        const std::string candidate = parts.FullPath();
        if (fs->Exists(candidate)) continue;
        if (create) {
            // O_EXCL: a file that appeared since the test is never truncated.
            const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                // A name lost to someone else moves the search to the next number; other errors,
                // such as a missing folder, end it.
                if (errno == EEXIST) continue;
                return false;
            }
            close(fd);
        }
        *path = candidate;
        return true;
    }
    return false;
}

}  // namespace netbase
