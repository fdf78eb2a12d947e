// The open dialog for media files.
#pragma once

#include <string>
#include <vector>

namespace orvo {

// Lets the user choose existing files (several at once) with the given
// filter (as GetMediaFileFilter makes it) and title, over the active window.
// It starts where the add-folder chooser does (AddFolderStart). Full paths
// in the dialog's order; empty when cancelled. There is no limit on how
// many are chosen.
std::vector<std::wstring> ShowOpenFilesDialog(const std::wstring& filter, const std::wstring& title);

}  // namespace orvo
