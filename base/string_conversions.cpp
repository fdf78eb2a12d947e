#include "base/string_conversions.h"

#include "platform/text_encoding.h"

namespace netbase {

std::string WideToUtf8(const std::wstring& wide) { return platform::WideToUtf8(wide); }

bool Utf8ToWide(const char* utf8, size_t length, std::wstring* out) {
    *out = platform::Utf8ToWide(std::string_view(utf8, length));
    return true;
}

bool Utf8StringToWide(const std::string& utf8, std::wstring* out) {
    return Utf8ToWide(utf8.data(), utf8.size(), out);
}

std::string WideToAnsi(const std::wstring& wide) { return platform::WideToUtf8Lossless(wide); }

std::wstring AnsiToWide(const std::string& ansi) { return platform::Utf8ToWideLossless(ansi); }

std::string WideToGbk(const std::wstring& wide) { return platform::WideToGbk(wide); }

std::wstring GbkToWide(const std::string& gbk) { return platform::GbkToWide(gbk); }

bool IsValidUtf8(std::string_view bytes) { return platform::IsValidUtf8(bytes); }

std::wstring ConcatWide(const std::wstring& first, const wchar_t* second) {
    std::wstring out = first;
    if (second) out += second;
    return out;
}

}  // namespace netbase
