#include "core/parse_number.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>

namespace orvo {

bool ParseNumber(const wchar_t* text, unsigned* out) {
    if (!text || !*text) return false;
    const wchar_t* digits = text;
    int base = 10;
    if (text[0] == L'#') {
        digits = text + 1;
        base = 16;
    } else if (text[1] != L'\0' && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        digits = text + 2;
        base = 16;
    }
    errno = 0;
    // long long, not long: on this platform long has 64 bits, so the range
    // check must be our own.
    long long value = std::wcstoll(digits, nullptr, base);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    if (out) *out = static_cast<unsigned>(static_cast<int32_t>(value));
    return true;
}

bool ReadConfigNumber(IConfig* config, const wchar_t* key, unsigned* out) {
    return config && ParseNumber(config->GetString(key), out);
}

}  // namespace orvo
