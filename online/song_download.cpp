/*
 * Turns a song into a download task and, once the manager has accepted it, into entries in the
 * library's download lists. StartSongDownload works in a fixed order (URL, file name, hand-over,
 * entries) and stops at the first of these that fails, returning what it has filled in so far.
 */
#include "online/song_download.h"

#include <string_view>

#include "base/string_conversions.h"
#include "core/media_list.h"
#include "online/download_target.h"

namespace orvo {

namespace {

void AddToDownloadLists(IMediaLibrary* library, IMedia* song, const std::wstring& file) {
    const int lists = static_cast<int>(library->GetCount());
    for (int i = 0; i < lists; ++i) {
        ComPtr<IMediaList> downloads;
        // The null test on the name comes before the comparison, because building a wstring_view
        // from a null pointer is undefined.
        if (FAILED(library->GetList(i, downloads.put())) || !downloads || !downloads->GetName() ||
            std::wstring_view(downloads->GetName()) != kDownloadListName)
            continue;
        // Made anew for every matching list, so the lists do not share one entry.
        ComPtr<IMedia> entry = CopyAsReadyEntry(song);
        if (!entry) continue;
        entry->SetProperty(L"path", file.c_str());
        if (!downloads->IsLoaded()) library->LoadList(downloads.get());
        downloads->Append(entry.get());
    }
}

}  // namespace

SongDownloadStart StartSongDownload(FileDownloader* downloader, const std::wstring& save_dir, IMedia* song,
                                    IMediaLibrary* library) {
    SongDownloadStart start;
    if (!song) return start;
    start.url = netbase::WideToUtf8(song->GetUrl());
    if (start.url.empty()) return start;
    // A free name in the music folder, safe whatever the title and URL hold.
    start.file = PickDownloadTarget(save_dir, song->GetTitle(), start.url);
    if (start.file.empty()) return start;
    start.accepted = (downloader ? downloader : GetFileDownloader())->Download(start.url, start.file);
    if (start.accepted && library) AddToDownloadLists(library, song, netbase::Utf8ToWide(start.file));
    return start;
}

}  // namespace orvo
