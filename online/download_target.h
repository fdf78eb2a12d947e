// Where a song of a list row is downloaded to: the "music" folder under the
// save folder, the song's title as file name and the URL's extension. A name
// that a file (or an unfinished download's ".zv") already has is never
// taken: "TITLE-1.EXT", "TITLE-2.EXT" ... are tried instead.
#pragma once

#include <string>

namespace orvo {

// The free target (UTF-8) for the song `title` fetched from `url`, in
// SAVE_DIR/music/ (made when missing); "" when 100 further names are all
// taken too. Characters that cannot stand in a file name, or would lead
// out of the folder, become "-" in both title and extension; so do a title's
// leading dots (a hidden name), and an empty title is "-". A title too long
// for a file name is cut, on a character boundary, so that even the last
// free name with its ".zv" fits in 255 bytes.
std::string PickDownloadTarget(const std::wstring& save_dir, const std::wstring& title, const std::string& url);

}  // namespace orvo
