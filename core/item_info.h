// Copying what the engine knows of an open file (tags, length, format) into a
// list item and its format record; shared by the player service (the playing
// file) and the media library (files that are not playing).
#pragma once

#include <functional>

#include "core/media.h"
#include "engine/player.h"

namespace orvo::detail {

// The open file's text for a tag name, null when it has none.
using TagLookup = std::function<const char*(const char* name)>;

// Sets the item's artist, title and album from the tags the file has and
// marks the item ready.
void CopyItemTags(IMedia* item, const TagLookup& tag);
// Sets the item's duration to whole seconds.
void SetItemDuration(IMedia* item, int seconds);
// Clears the record and fills it from the stream facts and the "Year" and
// "Genre" tags.
void FillMediaFormat(const engine::media_info& info, const TagLookup& tag, MediaFormat* format);

}  // namespace orvo::detail
