// The list registry: mlib.conf in the data folder names the library's play
// lists (name, type, file name, identifier) in library order, and the settings
// remember the current list and item across runs.
#pragma once

#include <functional>
#include <string>

#include "core/config.h"
#include "core/media_library.h"

namespace orvo {

// Called for every download list (type 4) as it joins the library.
using DownloadListHook = std::function<void(IMediaList*)>;

// What a load found wrong with the registry, for the user to hear of once.
struct RegistryDamage {
    std::string file;  // the damaged registry; empty when it read whole or was missing
    std::string copy;  // where its damaged original is kept; empty when no copy could be kept
};

// Fills the library from "mlib.conf" under the setting "run.data". Without a
// registry the two built-in lists are added and "ml.current-list" becomes 0.
// A damaged registry keeps its good entries (from a file that cannot be parsed,
// every list block closed before the damage; a bad entry is skipped and the
// entries after it are kept), resets "ml.query-rss-time" and "ml.notfirst",
// adds a built-in list only when no list has its file, and is copied to
// "mlib.conf.broken" unless an older copy is there (the first damage is the
// one worth keeping). The next save then writes the salvaged registry; only a
// damaged file that could not be copied (or read: no regular file, no
// permission) is left in place. Damage is also an entry whose file name is
// not a plain name in the data folder, an entry holding a control byte other
// than tab and CR (a crash can leave a run of zeros: only that entry is
// dropped, and it ends at the next entry's first line at the latest), and a
// line nested deeper than netbase::kMaxNesting or with a directive (the text
// from there on is not parsed). Search results (type 2) are left out unless
// "ml.load-search-result" is set. `damage`, when given, says what was found.
bool LoadListRegistry(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list = {},
                      RegistryDamage* damage = nullptr);

// The registry's text for the library's lists, in library order (names and
// identifiers without control characters); empty for a library without lists.
std::string ListRegistryText(IMediaLibrary* library);

// The registry's file under "run.data".
std::string ListRegistryPath(IConfig* config);

// Writes `text` as the registry (not an empty text, nor over a damaged file
// this run kept in place; through a temporary file, so a failed write leaves
// the old one, and never over a read-only one). False when it could not be
// written.
bool WriteListRegistry(IConfig* config, const std::string& text);

// Stores "ml.current-list" and, for a valid current list, "ml.current-item"
// (each only when it differs from the stored value).
void StoreCurrentPlace(IConfig* config, IMediaLibrary* library);

// Writes the library's registry (WriteListRegistry) and stores the current
// place (StoreCurrentPlace). False when the registry could not be written.
bool SaveListRegistry(IConfig* config, IMediaLibrary* library);

}  // namespace orvo
