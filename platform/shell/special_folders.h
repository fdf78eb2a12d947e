// Where the program keeps its files: the user's and the common application
// data folders, the user's music folder and the program's own folder, as
// UTF-8 paths without a trailing "/".
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string UserAppDataFolder();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string CommonAppDataFolder();
// $HOME, else the user's entry in the password database, else "/tmp".
std::string HomeFolder();
// $XDG_MUSIC_DIR, else $HOME/Music.
std::string MusicFolder();
// $XDG_DOCUMENTS_DIR, else $HOME/Documents.
std::string DocumentsFolder();
// The running executable, symbolic links resolved; empty when unknown.
std::string ModulePath();
// The folder of ModulePath().
std::string ModuleFolder();
// Where the program's resources are ("icons/", "bitmaps/"): ModuleFolder()
// unless a tool that runs beside the build's program sets another.
std::string ResourceFolder();
void SetResourceFolder(const std::string& folder);

}  // namespace platform
