// The list file: one item per line, eight fields separated by "|" (path,
// title, artist, album, lyrics file, URL, duration, id), UTF-8 (file names
// as the file system holds them), written with CR LF.
//
// A line whose text fields hold "|", CR or LF is written with those (and
// "%") as %7C, %0D, %0A, %25 and a ninth field "%" marking it; plain lines
// are written and read exactly as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

struct ListFileEntry {
    std::wstring path, title, artist, album, lrcfile, url;
    double duration = 0;
    int32_t id = 0;
};

// One line, with its CR LF.
std::string FormatListLine(const ListFileEntry& entry);

// Every line that is not empty, in file order; CR LF, LF and a lone CR end a
// line. In the two file names (path and lyrics file) bytes that are not UTF-8
// are kept, escaped as netbase::Utf8ToWide does, and written back as they
// were; the other fields are read as platform::LegacyNameToWide reads them
// (GBK when all of a field is GBK). A line with fewer than eight fields (a
// bare path, say) gives an entry whose missing fields are empty (a duration
// and id of 0), and a last line without its line end counts like the others.
// `damaged` (when given) tells whether writing the entries back would lose
// something: fields beyond the eighth, or a text field that is no UTF-8.
std::vector<ListFileEntry> ParseListFile(std::string_view bytes, bool* damaged = nullptr);

// The duration as the file holds it: general notation, six significant digits.
std::string FormatDuration(double seconds);

}  // namespace orvo
