/*
 * Feeds a file through OpenSSL's EVP digest in chunks and writes the result as hexadecimal text;
 * such text is checked by length and digits.
 */
#include "platform/digest/sha256.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform {

std::string Sha256OfFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    std::vector<unsigned char> chunk(1 << 20);
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), chunk.data(), got) != 1) return {};
    // fread gives 0 at the end and on an error alike; without this test a partly read file would
    // get a digest.
    if (std::ferror(file.get())) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0x3A gives '3', then 'a'.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool IsSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    // As plain char, bytes above 127 could reach isxdigit as negative values, which it does not
    // accept.
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

}  // namespace platform
