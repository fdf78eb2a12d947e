/*
 * Copies and frees the effect interfaces' texts with array new and delete.
 */
#include <cwchar>
#include <new>

#include "platform/com/wmp_effects.h"

namespace platform {

BSTR SysAllocString(const wchar_t* text) {
    if (!text) return nullptr;
    const size_t length = wcslen(text);
    auto* copy = new (std::nothrow) wchar_t[length + 1];
    // Includes the terminating null; a failed allocation gives null.
    if (copy) wmemcpy(copy, text, length + 1);
    return copy;
}

void SysFreeString(BSTR text) { delete[] text; }

}  // namespace platform
