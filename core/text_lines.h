// Lines of the program's own text files (settings, list files) as they are
// read: CR LF, LF and a lone CR each end a line, so a file saved by any
// editor on any system reads the same.
#pragma once

#include <string_view>

namespace orvo {

// The next line of `text`, without its line end; `text` is moved past it.
// The last line needs no line end.
std::string_view NextLine(std::string_view* text);

}  // namespace orvo
