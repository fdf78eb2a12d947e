// The download list's progress, by item index, for the views: the download
// list re-publishes here what the download manager reports by URL. Emitted
// on the download manager's network thread with the download list's lock
// held, so a receiver posts to its window and never waits for the UI thread.
#pragma once

#include <cstdint>

#include "base/sigslot.h"

namespace orvo {

// (item index, state 0 waiting .. 5 done)
extern sigslot::signal2<int, int> DownloadStateSignal;
// (item index, size in bytes)
extern sigslot::signal2<int, int64_t> DownloadSizeSignal;
// (item index, percent)
extern sigslot::signal2<int, float> DownloadPercentSignal;

}  // namespace orvo
