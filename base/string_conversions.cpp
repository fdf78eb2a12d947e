/*
 * Each conversion hands its argument straight to the platform encoder, so the treatment of
 * malformed text is decided there; ConcatWide alone does its work here.
 */
#include "base/string_conversions.h"

#include "platform/text_encoding.h"

namespace netbase {

std::wstring Utf8ToWide(std::string_view utf8) { return platform::Utf8ToWideLossless(utf8); }

std::string WideToUtf8(std::wstring_view wide) { return platform::WideToUtf8Lossless(wide); }

std::string WideToGbk(const std::wstring& wide) { return platform::WideToGbk(wide); }

std::wstring GbkToWide(const std::string& gbk) { return platform::GbkToWide(gbk); }

bool IsValidUtf8(std::string_view bytes) { return platform::IsValidUtf8(bytes); }

std::wstring ConcatWide(const std::wstring& first, const wchar_t* second) {
    std::wstring out = first;
    // A null second text counts as empty.
    if (second) out += second;
    return out;
}

}  // namespace netbase
