// Media files: the filter of the open dialog and the test that tells media
// files by their extension.
#pragma once

#include <string>
#include <vector>

namespace orvo {

// The filter as the open dialog takes it: each display text and each
// pattern list ends with a zero character, and one more zero ends the text.
std::wstring GetMediaFileFilter();

// Whether the text from the path's last '.' is one of the media extensions,
// compared exactly: ".mp3" is one, ".MP3" is not.
bool IsMediaFileExtension(const std::wstring& path);

}  // namespace orvo
