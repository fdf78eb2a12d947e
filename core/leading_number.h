// Numbers at the start of a text, as the settings and list files hold them:
// leading white space and a sign are accepted and reading stops at the first
// character that does not belong; 0 when there is no number. Independent of
// the locale.
#pragma once

#include <cstdint>

namespace orvo {

// Clamped to the 32-bit range.
int32_t LeadingInt(const wchar_t* text);
// Decimal with an optional fraction and exponent; 0 when not finite.
double LeadingDouble(const wchar_t* text);

}  // namespace orvo
