// URL references as a Location header gives them: whether one is an
// absolute URL, and where one on the same server leads (RFC 3986).
#pragma once

#include <string>

namespace netbase {

// Whether `reference` begins with a scheme ("name:"), as an absolute URL does.
bool UrlReferenceHasScheme(const std::string& reference);
// The path and query that a reference without scheme or host ("ok/5",
// "../a", "?q", "/b") names when resolved against the request target
// `base` (path and query), as RFC 3986 section 5.2 says: dot segments
// removed, a fragment dropped.
std::string ResolveReferencePath(const std::string& base, const std::string& reference);

}  // namespace netbase
