// How deeply a text nests, measured before a recursive parser sees it: a
// hostile answer nested thousands deep would overflow the parsing thread's
// stack (and the tree's recursive destructor afterwards).
#pragma once

#include <string_view>

namespace netbase {

// Deeper than any document the program reads or writes ever goes.
inline constexpr int kMaxNesting = 64;

// True when no element of the XML text opens more than `limit` deep.
// Comments, CDATA sections, processing instructions, declarations and quoted
// attribute values are passed over; a closing tag with nothing open is not
// counted, so the measure never falls short of what a parser would reach.
bool XmlNestsWithin(std::string_view text, int limit = kMaxNesting);

// True when no object or array of the JSON text opens more than `limit` deep
// (strings and their escapes passed over).
bool JsonNestsWithin(std::string_view text, int limit = kMaxNesting);

}  // namespace netbase
