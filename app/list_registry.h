// The list registry: mlib.conf in the data folder names the library's play
// lists (name, type, file name, identifier) in library order, and the settings
// remember the current list and item across runs.
#pragma once

#include <functional>

#include "core/config.h"
#include "core/media_library.h"

namespace orvo {

// Called for every download list (type 4) as it joins the library.
using DownloadListHook = std::function<void(IMediaList*)>;

// Fills the library from "mlib.conf" under the setting "run.data". Without a
// registry the two built-in lists are added and "ml.current-list" becomes 0.
// A registry with bad entries keeps its good ones, resets "ml.query-rss-time"
// and "ml.notfirst", adds a built-in list only when no list has its file, and
// is kept beside as "mlib.conf.broken" so the next save loses nothing of it.
// Search results (type 2) are left out unless "ml.load-search-result" is set.
bool LoadListRegistry(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list = {});

// Writes the registry (only when the library has lists; through a temporary
// file, so a failed write leaves the old one) and stores "ml.current-list"
// and, for a valid current list, "ml.current-item". False when the registry
// could not be written.
bool SaveListRegistry(IConfig* config, IMediaLibrary* library);

}  // namespace orvo
