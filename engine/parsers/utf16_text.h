// UTF-16LE as stored in media headers, to and from the engine's narrow text
// (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Converts len bytes of UTF-16LE up to the first zero unit; unpaired
// surrogates become U+FFFD.
std::string utf16le_to_utf8(const uint8_t* data, size_t len);
// UTF-16LE bytes of the text followed by one zero unit; malformed UTF-8
// bytes become U+FFFD.
std::string utf8_to_utf16le(const std::string& text);

}  // namespace engine
