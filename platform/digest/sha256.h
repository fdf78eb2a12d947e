// SHA-256 digests of files, as 64 lower-case hexadecimal digits.
#pragma once

#include <string>

namespace platform {

// The digest of the whole file; "" when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// True for exactly 64 hexadecimal digits (either case).
bool IsSha256Hex(const std::string& text);

}  // namespace platform
