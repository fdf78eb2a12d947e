// Joins a download list to the download manager: its receivers get the
// manager's size, percent and state reports.
#pragma once

#include "core/media_list.h"
#include "online/file_downloader.h"

namespace orvo {

// False when `list` is no list of ours.
bool ConnectDownloadList(FileDownloader* downloader, IMediaList* list);

}  // namespace orvo
