// Reading a whole file, and replacing a file's contents safely: the bytes go
// to a temporary file in the same folder, which is then renamed over the
// target, so a failed write leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// False (with errno set) when the file cannot be opened or read (a folder
// cannot); `out` is then empty.
bool ReadFileContents(const std::string& path, std::string* out);

// False (with errno set) when the folder is missing, the target is a folder,
// the target is read-only (EACCES; it stays as it is) or any write fails;
// the temporary file is removed then. A symbolic link is followed and its
// target replaced, the link kept. Temporaries of the same file that a killed
// save left behind are removed first.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace platform
