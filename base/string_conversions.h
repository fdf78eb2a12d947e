// Conversions between wide text (std::wstring, UTF-32 on Linux), UTF-8 and the
// legacy encodings, under the base library's names; the work is done once, in
// platform/text_encoding.h. They never fail: what cannot be converted is
// replaced or, between UTF-8 and wide text, kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace netbase {

// UTF-8 to wide text and back. UTF-8 is this program's "ANSI code page":
// paths, settings, list files and the engine's texts are all UTF-8 on Linux,
// but a name on disk need not be. So nothing is lost: each byte outside
// well-formed UTF-8 is held in the wide text as U+DC00 + byte (a lone low
// surrogate, which no character decodes to) and turns back into that byte,
// so a GBK file name reaches its file again. Other code points that are no
// characters (other lone surrogates, values above U+10FFFF) become U+FFFD; a
// surrogate pair becomes its character. A caller that must refuse malformed
// text checks IsValidUtf8 first.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// GBK (code page 936), the encoding of Chinese lyrics files and of the peers
// that expect it. Characters GBK lacks become "?"; invalid GBK bytes U+FFFD.
std::string WideToGbk(const std::wstring& wide);
std::wstring GbkToWide(const std::string& gbk);

// True when the bytes are well-formed UTF-8 (so a reader can choose between
// UTF-8 and GBK).
bool IsValidUtf8(std::string_view bytes);

std::wstring ConcatWide(const std::wstring& first, const wchar_t* second);

}  // namespace netbase
