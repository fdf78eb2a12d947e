// Conversions between wide text (std::wstring, UTF-32 on Linux), UTF-8 and the
// legacy encodings, under the base library's names; the work is done once, in
// platform/text_encoding.h. They never fail: what cannot be converted is
// replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace netbase {

// Wide text to UTF-8. Code points that are no characters (lone surrogates,
// values above U+10FFFF) become U+FFFD; a surrogate pair becomes its character.
std::string WideToUtf8(const std::wstring& wide);

// UTF-8 bytes to wide text, replacing `*out`. Each malformed sequence (overlong
// forms, surrogates, truncated sequences, stray bytes) becomes one U+FFFD per
// maximal invalid part. Always returns true.
bool Utf8ToWide(const char* utf8, size_t length, std::wstring* out);
bool Utf8StringToWide(const std::string& utf8, std::wstring* out);

// The "ANSI code page" of this program is UTF-8: paths, settings and the
// engine's texts are all UTF-8 on Linux. These two are lossless, since a name
// on disk need not be UTF-8: bytes that are not are escaped in the wide text
// and restored on the way back (platform::Utf8ToWideLossless).
std::string WideToAnsi(const std::wstring& wide);
std::wstring AnsiToWide(const std::string& ansi);

// GBK (code page 936), the encoding of Chinese lyrics files and of the peers
// that expect it. Characters GBK lacks become "?"; invalid GBK bytes U+FFFD.
std::string WideToGbk(const std::wstring& wide);
std::wstring GbkToWide(const std::string& gbk);

// True when the bytes are well-formed UTF-8 (so a reader can choose between
// UTF-8 and GBK).
bool IsValidUtf8(std::string_view bytes);

std::wstring ConcatWide(const std::wstring& first, const wchar_t* second);

}  // namespace netbase
