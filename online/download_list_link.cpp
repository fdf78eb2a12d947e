/*
 * Connects the downloader's state, size and percent signals to the matching media list handlers.
 */
#include "online/download_list_link.h"

namespace orvo {

bool ConnectDownloadList(FileDownloader* downloader, IMediaList* list) {
    auto* media_list = dynamic_cast<MediaList*>(list);
    // The cast also turns a null list into null, so this covers both cases.
    if (!downloader || !media_list) return false;
    downloader->SignalDownloadState.connect(media_list, &MediaList::OnDownloadState);
    downloader->SignalDownloadSize.connect(media_list, &MediaList::OnDownloadSize);
    downloader->SignalDownloadPercent.connect(media_list, &MediaList::OnDownloadPercent);
    return true;
}

}  // namespace orvo
