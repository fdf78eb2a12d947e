// Choosing media files to open: the filter of the open dialog, the dialog
// itself, and the test that tells media files by their extension.
#pragma once

#include <string>
#include <vector>

namespace orvo {

// The filter as the open dialog takes it: each display text and each
// pattern list ends with a zero character, and one more zero ends the text.
std::wstring GetMediaFileFilter();

// Lets the user choose existing files (several at once) with the given
// filter (as GetMediaFileFilter makes it) and title, over the active window.
// Full paths in the dialog's order; empty when cancelled. There is no limit
// on how many are chosen. Only the windowed build (orvo_app_dialogs) has it.
std::vector<std::wstring> ShowOpenFilesDialog(const std::wstring& filter, const std::wstring& title);

// Whether the text from the path's last '.' is one of the media extensions,
// compared exactly: ".mp3" is one, ".MP3" is not.
bool IsMediaFileExtension(const std::wstring& path);

}  // namespace orvo
