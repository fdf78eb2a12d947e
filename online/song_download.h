// Starting a song's download as the song list does: a free name in the music
// folder, the task handed to the download manager, and an entry for it in
// the download list.
#pragma once

#include <string>

#include "core/media.h"
#include "core/media_library.h"
#include "online/file_downloader.h"

namespace orvo {

struct SongDownloadStart {
    std::string url;        // the song's URL (UTF-8); empty: the song has none and nothing was tried
    std::string file;       // the name picked (UTF-8); empty when no name was free
    bool accepted = false;  // the manager took the task
};

// Starts the download of `song`'s URL into a free name for its title in
// SAVE_DIR/music/ (see PickDownloadTarget) with `downloader`, the program's
// manager when null. Once the manager takes it, every list of `library`
// named 下载管理 (loaded first when it is not) gets a ready copy of `song`
// whose path is that file; a null `library` gets nothing.
SongDownloadStart StartSongDownload(FileDownloader* downloader, const std::wstring& save_dir, IMedia* song,
                                    IMediaLibrary* library);

}  // namespace orvo
