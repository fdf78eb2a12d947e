// The download list's progress, by item index, for the views: the download
// list re-publishes here what the download manager reports by URL. Emitted
// on the download manager's network thread with the download list's lock
// held, so a receiver posts to its window and never waits for the UI thread.
#pragma once

#include <cstdint>

#include "base/sigslot.h"

namespace orvo {

// A download's state, as the download list's "state" property holds it.
enum DownloadState {
    kDownloadWaiting = 0,
    kDownloadCancelled = 1,
    kDownloadStopped = 2,
    kDownloadFailed = 3,
    kDownloading = 4,
    kDownloadDone = 5,
};

// (item index, DownloadState)
extern sigslot::signal2<int, int> DownloadStateSignal;
// (item index, size in bytes)
extern sigslot::signal2<int, int64_t> DownloadSizeSignal;
// (item index, percent)
extern sigslot::signal2<int, float> DownloadPercentSignal;

}  // namespace orvo
