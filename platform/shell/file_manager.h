// The desktop's file manager: showing a file selected in its folder, and
// moving files to the freedesktop trash instead of unlinking them.
#pragma once

#include <string>

namespace platform {

// How a file was shown.
enum class FolderShowing {
    kFileManager,  // the session bus's FileManager1 took the file and selects it
    kFolderOpened, // no file manager answered: the folder was opened (xdg-open)
    kNone,         // nothing was shown: no such file, or nothing could be started
};

// Opens the folder holding the file with the file selected. A symbolic link
// selects its target, as a shortcut does. The file manager is asked over the
// session bus (org.freedesktop.FileManager1.ShowItems, two seconds at most);
// when that fails, the containing folder is opened with xdg-open, detached.
FolderShowing ShowInExplorer(const std::wstring& path);

// Moves the file to the user's trash ($XDG_DATA_HOME/Trash, or the trash of
// the file's own volume); false when it stays where it is.
bool MoveToTrash(const std::wstring& path);

const char* FolderShowingName(FolderShowing way);

}  // namespace platform
