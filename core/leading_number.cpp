/*
 * Both parsers skip blanks, then read ASCII characters without the C library's locale-dependent
 * conversions; text without a number falls through to 0.
 */
#include "core/leading_number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

namespace orvo {

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
}  // namespace

int32_t LeadingInt(const wchar_t* text) {
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (*text - L'0');
        // Stops long before the long long can overflow; the extra 1 lets "-2147483648" through
        // whole, and the clamp handles the rest.
        if (value > static_cast<long long>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

double LeadingDouble(const wchar_t* text) {
    while (IsBlank(*text)) ++text;
    // from_chars accepts a minus but no plus.
    if (*text == L'+') ++text;
    std::string ascii;
    // A coarse filter of at most 64 characters; from_chars finds the real end, so "1.5-2" gives
    // 1.5.
    for (; ascii.size() < 64 && ((*text >= L'0' && *text <= L'9') || *text == L'.' || *text == L'-' ||
                                 *text == L'+' || *text == L'e' || *text == L'E');
         ++text)
        ascii.push_back(static_cast<char>(*text));
    double result = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    (void)end;
    // "1e999" is out of range and gives 0.
    return ec == std::errc() && std::isfinite(result) ? result : 0;
}

}  // namespace orvo
