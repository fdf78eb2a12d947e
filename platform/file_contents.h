// Reading a whole file, and replacing a file's contents safely: the bytes go
// to a temporary file in the same folder, which is then renamed over the
// target, so a failed write leaves the old file as it was. Only regular files
// are read: a named pipe, device or socket would block the reader or never end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A read-only descriptor of a regular file (symbolic links followed), or -1
// with errno set: EISDIR for a folder, EINVAL for a named pipe, device or
// socket. Never waits for a named pipe's writer. The caller closes it.
int OpenRegularFile(const std::string& path);

// False (with errno set) when the file cannot be opened or read, is no
// regular file (as OpenRegularFile), or holds more than `max_bytes` (EFBIG);
// `out` is then empty.
bool ReadFileContents(const std::string& path, std::string* out, size_t max_bytes = SIZE_MAX);

// Keeps `bytes` as the file `copy_path` unless something is there already,
// so that the first damaged original a reader met is never replaced by a
// later one. True when a copy is there afterwards.
bool KeepFirstCopy(const std::string& copy_path, std::string_view bytes);

// False (with errno set) when the folder is missing, the target is a folder,
// the target is read-only (EACCES; it stays as it is) or any write fails;
// the temporary file is removed then. A symbolic link is followed and its
// target replaced, the link kept. Temporaries of the same file that a killed
// save left behind are removed first.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace platform
