/*
 * Defines the three signals once for all includers of the header to share.
 */
#include "core/download_signals.h"

namespace orvo {

sigslot::signal2<int, int> DownloadStateSignal;
sigslot::signal2<int, int64_t> DownloadSizeSignal;
sigslot::signal2<int, float> DownloadPercentSignal;

}  // namespace orvo
