// The number reader behind every numeric setting: decimal, or hexadecimal
// after "#", "0x" or "0X", within the signed 32-bit range.
#pragma once

#include "core/config.h"

namespace orvo {

// Leading white space and a sign are accepted; conversion stops at the first
// character that is not a digit, and a text without digits reads as 0. False
// for a null or empty text or a value outside the signed 32-bit range; *out
// is written only on success (negative values as their bit pattern).
bool ParseNumber(const wchar_t* text, unsigned* out);

// ParseNumber of the setting's text.
bool ReadConfigNumber(IConfig* config, const wchar_t* key, unsigned* out);

}  // namespace orvo
