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
// A damaged registry keeps its good entries (from a file that cannot be parsed,
// every list block closed before the damage), resets "ml.query-rss-time" and
// "ml.notfirst", adds a built-in list only when no list has its file, is kept
// beside as "mlib.conf.broken", and stays in place: this run's save does not
// replace it. Damage is also an entry whose file name is not a plain name in
// the data folder, and a line nested deeper than netbase::kMaxNesting or with
// a directive (the text from there on is not parsed).
// Search results (type 2) are left out unless "ml.load-search-result" is set.
bool LoadListRegistry(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list = {});

// Writes the registry (only when the library has lists and this run's load
// found no damage; through a temporary file, so a failed write leaves the old
// one, and never over a read-only one) and stores "ml.current-list" and, for
// a valid current list, "ml.current-item". False when the registry could not
// be written (a damaged one kept on purpose is no failure).
bool SaveListRegistry(IConfig* config, IMediaLibrary* library);

}  // namespace orvo
