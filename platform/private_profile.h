// Settings files of the "[section]" / "key=value" kind, read and written one
// value at a time. Sections and keys match without regard to case, values
// are trimmed, and a write keeps every other line as it stood. Writes take an
// advisory lock beside the file and end in a rename, so programs that share
// one file (the player and its install reporter) never lose each other's
// writes and never leave a half-written file.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The value of `key` in `section`; `default_value` when the file, the section
// or the key is missing or the value is empty.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path);

// Sets `key` in `section` to `value`, creating the file and the section when
// they are missing. False when the file cannot be replaced.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

// Read-modify-write of one value under the file's lock: `change` gets the
// current value ("" when missing) and returns the new one. False when the
// file cannot be replaced.
bool UpdatePrivateProfileString(const std::string& section, const std::string& key,
                                const std::function<std::string(const std::string&)>& change,
                                const std::string& path);

}  // namespace platform
