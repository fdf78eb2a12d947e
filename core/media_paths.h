// Where media come from besides the open dialog: the media files of a chosen
// folder, and whether a typed address is a URL at all.
#pragma once

#include <string>
#include <vector>

namespace orvo {

// The media files (IsMediaFileExtension) of folder, scanned to depth levels:
// depth 2 takes the folder's own files and those of its direct subfolders.
// Entries are taken in the byte order of their names, a subfolder's files
// at the point where it is met. Folders that cannot be read give nothing;
// a link to a folder counts as a folder, and the depth ends any loop.
std::vector<std::wstring> ScanMediaFolder(const std::wstring& folder, int depth = 2);

// The text starts with a scheme (a letter, then letters, digits, '+', '-' or
// '.') and "://", as every URL does; the host may be empty (file:///a.mp3).
bool HasUrlScheme(const std::wstring& text);

// Where the add-folder chooser opens: the folder chosen last in this run
// while it is still there, else the user's music folder, else the home folder.
std::wstring AddFolderStart();
// Remembers the folder the user chose, for the next AddFolderStart.
void NoteAddedFolder(const std::wstring& folder);

// A URL has a scheme (a letter, then letters, digits, '+', '-' or '.'),
// "://" and a host that is not empty.
bool IsValidUrl(const std::wstring& text);

}  // namespace orvo
