/*
 * Cuts one line per call off the front of a view, copying nothing; blank lines and exhausted text
 * both return empty.
 */
#include "core/text_lines.h"

namespace orvo {

std::string_view NextLine(std::string_view* text) {
    const size_t end = text->find_first_of("\r\n");
    const std::string_view line = text->substr(0, end);
    if (end == std::string_view::npos) {
        *text = {};
    } else {
        // For "a\r\nb", end is 1 and 3 characters go, leaving "b".
        const bool crlf = (*text)[end] == '\r' && end + 1 < text->size() && (*text)[end + 1] == '\n';
        text->remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

}  // namespace orvo
