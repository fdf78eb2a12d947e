// A path or URL handed to the program as text (its command line, or a second
// instance's): appended to a list and played at once.
#pragma once

#include <string>

#include "core/media_library.h"

namespace orvo {

// Without one leading and one trailing double quote (each only if present).
std::wstring StripOuterQuotes(const std::wstring& text);

// Appends the text, quotes stripped, as one path; when the list took it (it
// refuses duplicates while "ml.allow-repeat" is off) the new item becomes
// current, which plays it. True when appended.
bool AppendAndPlay(IMediaList* list, const std::wstring& text);

// What the full window does with a second instance's text: the first user
// list becomes current and takes the text as above. False for an empty text
// or a library without a user list.
bool PlayHandedOverText(IMediaLibrary* library, const std::wstring& text);

// The first list of type user list in library order, or null.
ComPtr<IMediaList> FirstUserList(IMediaLibrary* library);

}  // namespace orvo
