// Reading and editing the user's choice of default programs per MIME type
// (the "mimeapps.list" file: groups of "TYPE=a.desktop;b.desktop;" lines).
// Edits touch one line and keep every other byte of the file, comments,
// other groups and malformed lines included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::mimeapps {

inline constexpr std::string_view kDefaultGroup = "[Default Applications]";

// The value of TYPE's first line in the default group, white space around it
// removed; nothing when the type has no such line.
std::optional<std::string> DefaultValue(std::string_view text, std::string_view type);

// The first desktop file a value names ("a.desktop" of "a.desktop;b.desktop;").
std::string FirstEntry(std::string_view value);

// Removes TYPE's first line of the default group when its first entry is
// `desktop`; false (text unchanged) otherwise.
bool RemoveDefault(std::string* text, std::string_view type, std::string_view desktop);

// Makes TYPE's first line of the default group "TYPE=value", adding the line
// at the end of the group (and the group at the end of the file) if needed.
void SetDefault(std::string* text, std::string_view type, std::string_view value);

}  // namespace platform::mimeapps
