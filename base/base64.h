// Base64 (RFC 4648, standard alphabet, no line breaks) for the credentials and
// tokens of the HTTP authentication headers.
#pragma once

#include <cstddef>
#include <string>

namespace netbase {

std::string Base64Encode(const void* bytes, size_t length);
std::string Base64Encode(const std::string& bytes);

// Lenient: bytes outside the alphabet are skipped wherever they stand, and a
// "=" ends the text only right after the second or third character of a
// group. Whatever was decoded before the text runs out is kept; there is no
// error.
std::string Base64Decode(const std::string& text);

}  // namespace netbase
