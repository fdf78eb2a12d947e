// The request target of an HTTP request line as it may go on the wire; the
// base library's client and the engine's HTTP stream both send it so.
#pragma once

#include <string>

namespace netbase {

// Every byte at or below 0x20 or at or above 0x7F percent-encoded, so that
// nothing a path or a Location holds (a blank, a CR, UTF-8) can end the
// request line early or reach the server raw; escapes already present are
// kept, and a "%" that begins none is sent as "%25"; a fragment ("#...") is
// dropped; an empty path, or one that is only a query, asks for "/".
std::string EncodeRequestTarget(const std::string& target);

}  // namespace netbase
