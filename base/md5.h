// The MD5 digest (RFC 1321), for Digest authentication.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netbase {

struct MD5Context {
    uint32_t state[4];
    uint64_t count;  // bytes hashed so far
    unsigned char block[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, size_t length);
// Writes the 16-byte digest; the context must be initialised again for reuse.
void MD5Final(unsigned char digest[16], MD5Context* context);

// A digest as 32 lower-case hexadecimal digits, high nibble first.
std::string MD5DigestToHex(const unsigned char digest[16]);

// The digest of the string's bytes as 32 lower-case hexadecimal digits.
std::string MD5HexDigest(const std::string& text);

}  // namespace netbase
